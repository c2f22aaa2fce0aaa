#pragma once
// Colour conversions between 8-bit RGB and HSV in 16-bit fixed point: the hue circle of 65536
// units has six sectors of 10923; saturation and value run to 65535.
#include <cstdint>

// out = R, G, B.
void ColorHSVToRGB(uint16_t hue, uint16_t saturation, uint16_t value, uint8_t out[3]);
// in = R, G, B. Ties for the largest channel go to R, then G.
void ColorRGBToHSV(const uint8_t in[3], uint16_t* hue, uint16_t* saturation, uint16_t* value);
