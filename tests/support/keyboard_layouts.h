#pragma once
// Keyboard layouts of X (setxkbmap's names, as the X server's own XKB data has them) that the
// tests of key names read: Latin layouts of Western and Central Europe (German and French among
// them, with AltGr and dead keys), the US layout (its key beside the left Shift types "<") and two
// of its variants, Turkish, the Baltic and the Balkan ones, and layouts of other alphabets, whose
// keys type no ISO 8859-1 character (Cyrillic, Hebrew, Arabic, Greek) or where a key's character
// sits elsewhere (Japanese).
#include <vector>

namespace test_support {

inline const std::vector<const char*>& XKeyboardLayouts() {
  static const std::vector<const char*> layouts = {
      "us", "us(intl)", "us(dvorak)", "gb", "de", "at", "ch", "fr", "be", "nl", "es", "latam", "pt", "br",
      "it", "dk", "no", "se", "fi", "is", "ca", "pl", "cz", "sk", "hu", "tr", "ee", "lt", "lv", "ro",
      "hr", "si", "rs", "ru", "ua", "bg", "il", "ara", "jp", "gr", "by", "mk", "kz"};
  return layouts;
}

}  // namespace test_support
