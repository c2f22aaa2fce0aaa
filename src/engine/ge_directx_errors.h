#pragma once
// The report of a failing display or Direct3D call. The caller first sets the message text to the
// interface and method ("LPDIRECTDRAWSURFACE::Lock: "); geLogDirectXError appends the failure's
// DirectX name ("DDERR_SURFACELOST"), or "Unknown error %08x" for a value in neither table, and
// answers kGeDirectXError for the caller to return.
#include <cstdint>

#include "platform/surface.h"

// DirectX result values of the failures the display reports.
constexpr uint32_t kDdOk = 0;
constexpr uint32_t kDdErrInvalidParams = 0x80070057u;
constexpr uint32_t kDdErrInvalidRect = 0x88760096u;
constexpr uint32_t kDdErrSurfaceBusy = 0x887601AEu;
constexpr uint32_t kDdErrNotLocked = 0x88760248u;
constexpr uint32_t kDdErrSurfaceLost = 0x887601C2u;
constexpr uint32_t kDdErrWasStillDrawing = 0x8876021Cu;
constexpr uint32_t kDdErrOutOfVideoMemory = 0x8876017Cu;
constexpr uint32_t kDdErrOutOfMemory = 0x8007000Eu;
constexpr uint32_t kDdErrNotFound = 0x887600FFu;
constexpr uint32_t kDdErrNotFlippable = 0x88760246u;
constexpr uint32_t kDdErrUnsupported = 0x80004001u;
constexpr uint32_t kDdErrInvalidMode = 0x88760078u;
constexpr uint32_t kDdErrNoExclusiveMode = 0x887600E1u;
constexpr uint32_t kDdErrSurfaceAlreadyAttached = 0x8876019Au;
constexpr uint32_t kDdErrPrimarySurfaceAlreadyExists = 0x88760234u;
constexpr uint32_t kDdErrGeneric = 0x80004005u;

// The DirectX value of a surface layer answer.
uint32_t geDirectXResult(platform::SurfaceResult result);

// The name of a Direct3D (DirectDraw) result; kGeNotFound when the table has no such value.
int32_t geGetDirect3dErrorName(uint32_t result, const char** name);
int32_t geGetDirectDrawErrorName(uint32_t result, const char** name);

// Appends the result's name to the message text; answers kGeDirectXError. The name of the
// calling function is not used.
int32_t geLogDirectXError(const char* function, uint32_t result);
// Sets the message text to `call`, appends the result's name; answers kGeDirectXError.
int32_t geReportDirectXError(const char* call, uint32_t result);
