/*
 * Turns surface layer results and raw DirectX result values into error text for the engine. A
 * display failure passes through geDirectXResult to get its DirectX value, then
 * geReportDirectXError writes the call's name to the engine's message text and geLogDirectXError
 * appends the symbolic name found in one of two constant tables. The order matters: the text is
 * set first and appended to afterwards, so a caller that uses geLogDirectXError directly must have
 * set the text itself. The lookups keep no state of their own; the message text lives behind
 * geSetErrorText and geAppendErrorText.
 */
#include "engine/ge_directx_errors.h"

#include <cstdio>
#include <iterator>

#include "engine/ge_engine.h"
#include "engine/ge_errors.h"

namespace {

// One table row. The name points at a string literal, so a pointer handed out by a lookup stays
// valid for the whole run and must not be freed.
struct ErrorName {
  uint32_t result;
  const char* name;
};

// The Direct3D and DirectDraw failures by value, named as the DirectX headers name them.
const ErrorName kDirect3dNames[] = {
    {0x887602BCu, "D3DERR_BADMAJORVERSION"},
    {0x887602BDu, "D3DERR_BADMINORVERSION"},
    {0x887602C6u, "D3DERR_EXECUTE_CREATE_FAILED"},
    {0x887602C7u, "D3DERR_EXECUTE_DESTROY_FAILED"},
    {0x887602C8u, "D3DERR_EXECUTE_LOCK_FAILED"},
    {0x887602C9u, "D3DERR_EXECUTE_UNLOCK_FAILED"},
    {0x887602CAu, "D3DERR_EXECUTE_LOCKED"},
    {0x887602CBu, "D3DERR_EXECUTE_NOT_LOCKED"},
    {0x887602CCu, "D3DERR_EXECUTE_FAILED"},
    {0x887602CDu, "D3DERR_EXECUTE_CLIPPED_FAILED"},
    {0x887602D0u, "D3DERR_TEXTURE_NO_SUPPORT"},
    {0x887602D1u, "D3DERR_TEXTURE_CREATE_FAILED"},
    {0x887602D2u, "D3DERR_TEXTURE_DESTROY_FAILED"},
    {0x887602D3u, "D3DERR_TEXTURE_LOCK_FAILED"},
    {0x887602D4u, "D3DERR_TEXTURE_UNLOCK_FAILED"},
    {0x887602D5u, "D3DERR_TEXTURE_LOAD_FAILED"},
    {0x887602D6u, "D3DERR_TEXTURE_SWAP_FAILED"},
    {0x887602D7u, "D3DERR_TEXTURE_LOCKED"},
    {0x887602D8u, "D3DERR_TEXTURE_NOT_LOCKED"},
    {0x887602D9u, "D3DERR_TEXTURE_GETSURF_FAILED"},
    {0x887602DAu, "D3DERR_MATRIX_CREATE_FAILED"},
    {0x887602DBu, "D3DERR_MATRIX_DESTROY_FAILED"},
    {0x887602DCu, "D3DERR_MATRIX_SETDATA_FAILED"},
    {0x887602DDu, "D3DERR_MATRIX_GETDATA_FAILED"},
    {0x887602DEu, "D3DERR_SETVIEWPORTDATA_FAILED"},
    {0x887602E2u, "D3DERR_TEXTURE_BADSIZE"},
    {0x887602E4u, "D3DERR_MATERIAL_CREATE_FAILED"},
    {0x887602E5u, "D3DERR_MATERIAL_DESTROY_FAILED"},
    {0x887602E6u, "D3DERR_MATERIAL_SETDATA_FAILED"},
    {0x887602E7u, "D3DERR_MATERIAL_GETDATA_FAILED"},
    {0x887602EEu, "D3DERR_LIGHT_SET_FAILED"},
    {0x887602F8u, "D3DERR_SCENE_IN_SCENE"},
    {0x887602F9u, "D3DERR_SCENE_NOT_IN_SCENE"},
    {0x887602FAu, "D3DERR_SCENE_BEGIN_FAILED"},
    {0x887602FBu, "D3DERR_SCENE_END_FAILED"},
};
// The rows are not in ascending order throughout: five general COM values such as 0x80004005
// follow the 0x8876 block, so a binary search would need a sort first. No value here also occurs
// in the Direct3D table. Success is listed too, so looking up 0 yields "DD_OK" and not
// kGeNotFound. A result constant added for geDirectXResult needs a row here, or its failures are
// reported as unknown.
const ErrorName kDirectDrawNames[] = {
    {0x00000000u, "DD_OK"},
    {0x88760005u, "DDERR_ALREADYINITIALIZED"},
    {0x8876000Au, "DDERR_CANNOTATTACHSURFACE"},
    {0x88760014u, "DDERR_CANNOTDETACHSURFACE"},
    {0x88760028u, "DDERR_CURRENTLYNOTAVAIL"},
    {0x88760037u, "DDERR_EXCEPTION"},
    {0x8876005Au, "DDERR_HEIGHTALIGN"},
    {0x8876005Fu, "DDERR_INCOMPATIBLEPRIMARY"},
    {0x88760064u, "DDERR_INVALIDCAPS"},
    {0x8876006Eu, "DDERR_INVALIDCLIPLIST"},
    {0x88760078u, "DDERR_INVALIDMODE"},
    {0x88760082u, "DDERR_INVALIDOBJECT"},
    {0x88760091u, "DDERR_INVALIDPIXELFORMAT"},
    {0x88760096u, "DDERR_INVALIDRECT"},
    {0x887600A0u, "DDERR_LOCKEDSURFACES"},
    {0x887600AAu, "DDERR_NO3D"},
    {0x887600B4u, "DDERR_NOALPHAHW"},
    {0x887600CDu, "DDERR_NOCLIPLIST"},
    {0x887600D2u, "DDERR_NOCOLORCONVHW"},
    {0x887600D4u, "DDERR_NOCOOPERATIVELEVELSET"},
    {0x887600D7u, "DDERR_NOCOLORKEY"},
    {0x887600DCu, "DDERR_NOCOLORKEYHW"},
    {0x887600DEu, "DDERR_NODIRECTDRAWSUPPORT"},
    {0x887600E1u, "DDERR_NOEXCLUSIVEMODE"},
    {0x887600E6u, "DDERR_NOFLIPHW"},
    {0x887600F0u, "DDERR_NOGDI"},
    {0x887600FAu, "DDERR_NOMIRRORHW"},
    {0x887600FFu, "DDERR_NOTFOUND"},
    {0x88760104u, "DDERR_NOOVERLAYHW"},
    {0x8876010Eu, "DDERR_OVERLAPPINGRECTS"},
    {0x88760118u, "DDERR_NORASTEROPHW"},
    {0x88760122u, "DDERR_NOROTATIONHW"},
    {0x88760136u, "DDERR_NOSTRETCHHW"},
    {0x8876013Cu, "DDERR_NOT4BITCOLOR"},
    {0x8876013Du, "DDERR_NOT4BITCOLORINDEX"},
    {0x88760140u, "DDERR_NOT8BITCOLOR"},
    {0x8876014Au, "DDERR_NOTEXTUREHW"},
    {0x8876014Fu, "DDERR_NOVSYNCHW"},
    {0x88760154u, "DDERR_NOZBUFFERHW"},
    {0x8876015Eu, "DDERR_NOZOVERLAYHW"},
    {0x88760168u, "DDERR_OUTOFCAPS"},
    {0x8876017Cu, "DDERR_OUTOFVIDEOMEMORY"},
    {0x8876017Eu, "DDERR_OVERLAYCANTCLIP"},
    {0x88760180u, "DDERR_OVERLAYCOLORKEYONLYONEACTIVE"},
    {0x88760183u, "DDERR_PALETTEBUSY"},
    {0x88760190u, "DDERR_COLORKEYNOTSET"},
    {0x8876019Au, "DDERR_SURFACEALREADYATTACHED"},
    {0x887601A4u, "DDERR_SURFACEALREADYDEPENDENT"},
    {0x887601AEu, "DDERR_SURFACEBUSY"},
    {0x887601B3u, "DDERR_CANTLOCKSURFACE"},
    {0x887601B8u, "DDERR_SURFACEISOBSCURED"},
    {0x887601C2u, "DDERR_SURFACELOST"},
    {0x887601CCu, "DDERR_SURFACENOTATTACHED"},
    {0x887601D6u, "DDERR_TOOBIGHEIGHT"},
    {0x887601E0u, "DDERR_TOOBIGSIZE"},
    {0x887601EAu, "DDERR_TOOBIGWIDTH"},
    {0x887601FEu, "DDERR_UNSUPPORTEDFORMAT"},
    {0x88760208u, "DDERR_UNSUPPORTEDMASK"},
    {0x88760209u, "DDERR_INVALIDSTREAM"},
    {0x88760219u, "DDERR_VERTICALBLANKINPROGRESS"},
    {0x8876021Cu, "DDERR_WASSTILLDRAWING"},
    {0x8876021Eu, "DDERR_DDSCAPSCOMPLEXREQUIRED"},
    {0x88760230u, "DDERR_XALIGN"},
    {0x88760231u, "DDERR_INVALIDDIRECTDRAWGUID"},
    {0x88760232u, "DDERR_DIRECTDRAWALREADYCREATED"},
    {0x88760233u, "DDERR_NODIRECTDRAWHW"},
    {0x88760234u, "DDERR_PRIMARYSURFACEALREADYEXISTS"},
    {0x88760235u, "DDERR_NOEMULATION"},
    {0x88760236u, "DDERR_REGIONTOOSMALL"},
    {0x88760237u, "DDERR_CLIPPERISUSINGHWND"},
    {0x88760238u, "DDERR_NOCLIPPERATTACHED"},
    {0x88760239u, "DDERR_NOHWND"},
    {0x8876023Au, "DDERR_HWNDSUBCLASSED"},
    {0x8876023Bu, "DDERR_HWNDALREADYSET"},
    {0x8876023Cu, "DDERR_NOPALETTEATTACHED"},
    {0x8876023Du, "DDERR_NOPALETTEHW"},
    {0x8876023Eu, "DDERR_BLTFASTCANTCLIP"},
    {0x8876023Fu, "DDERR_NOBLTHW"},
    {0x88760240u, "DDERR_NODDROPSHW"},
    {0x88760241u, "DDERR_OVERLAYNOTVISIBLE"},
    {0x88760242u, "DDERR_NOOVERLAYDEST"},
    {0x88760243u, "DDERR_INVALIDPOSITION"},
    {0x88760244u, "DDERR_NOTAOVERLAYSURFACE"},
    {0x88760245u, "DDERR_EXCLUSIVEMODEALREADYSET"},
    {0x88760246u, "DDERR_NOTFLIPPABLE"},
    {0x88760247u, "DDERR_CANTDUPLICATE"},
    {0x88760248u, "DDERR_NOTLOCKED"},
    {0x88760249u, "DDERR_CANTCREATEDC"},
    {0x8876024Au, "DDERR_NODC"},
    {0x8876024Bu, "DDERR_WRONGMODE"},
    {0x8876024Cu, "DDERR_IMPLICITLYCREATED"},
    {0x8876024Du, "DDERR_NOTPALETTIZED"},
    {0x8876024Eu, "DDERR_UNSUPPORTEDMODE"},
    {0x8876024Fu, "DDERR_NOMIPMAPHW"},
    {0x88760250u, "DDERR_INVALIDSURFACETYPE"},
    {0x88760258u, "DDERR_NOOPTIMIZEHW"},
    {0x88760259u, "DDERR_NOTLOADED"},
    {0x8876025Au, "DDERR_NOFOCUSWINDOW"},
    {0x8876026Cu, "DDERR_DCALREADYCREATED"},
    {0x88760276u, "DDERR_NONONLOCALVIDMEM"},
    {0x88760280u, "DDERR_CANTPAGELOCK"},
    {0x88760294u, "DDERR_CANTPAGEUNLOCK"},
    {0x887602A8u, "DDERR_NOTPAGELOCKED"},
    {0x80004001u, "DDERR_UNSUPPORTED"},
    {0x80004005u, "DDERR_GENERIC"},
    {0x800401F0u, "DDERR_NOTINITIALIZED"},
    {0x8007000Eu, "DDERR_OUTOFMEMORY"},
    {0x80070057u, "DDERR_INVALIDPARAMS"},
};

// Linear scan that answers the first row with an equal value, or null when the table has none. The
// tables are short and searched when a name is asked for, so no index is kept.
const char* Find(const ErrorName* table, size_t count, uint32_t result) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].result == result) return table[i].name;
  return nullptr;
}

// The appended text is formatted into a buffer of this size: a longer name is cut, never
// written past it.
constexpr size_t kNameBufferSize = 120;

}  // namespace

// Every value returned here has a row in the DirectDraw table, so a failure that starts as a
// SurfaceResult is reported by name. For example Lost becomes 0x887601C2, which geLogDirectXError
// later prints as "DDERR_SURFACELOST".
uint32_t geDirectXResult(platform::SurfaceResult result) {
  using platform::SurfaceResult;
  // There is no default label, which lets a compiler warn when an enumerator has no case here.
  switch (result) {
    case SurfaceResult::Ok: return kDdOk;
    case SurfaceResult::InvalidParams: return kDdErrInvalidParams;
    case SurfaceResult::InvalidRect: return kDdErrInvalidRect;
    case SurfaceResult::Busy: return kDdErrSurfaceBusy;
    case SurfaceResult::NotLocked: return kDdErrNotLocked;
    case SurfaceResult::Lost: return kDdErrSurfaceLost;
    case SurfaceResult::StillDrawing: return kDdErrWasStillDrawing;
    case SurfaceResult::OutOfVideoMemory: return kDdErrOutOfVideoMemory;
    case SurfaceResult::OutOfMemory: return kDdErrOutOfMemory;
    case SurfaceResult::NotFound: return kDdErrNotFound;
    case SurfaceResult::NotFlippable: return kDdErrNotFlippable;
    case SurfaceResult::Unsupported: return kDdErrUnsupported;
    case SurfaceResult::InvalidMode: return kDdErrInvalidMode;
    case SurfaceResult::NoExclusiveMode: return kDdErrNoExclusiveMode;
    case SurfaceResult::AlreadyAttached: return kDdErrSurfaceAlreadyAttached;
    case SurfaceResult::PrimaryExists: return kDdErrPrimarySurfaceAlreadyExists;
    case SurfaceResult::Generic: return kDdErrGeneric;
  }
  // Reached when the value matches none of the cases, for example an integer cast to the enum; it
  // is then reported as a generic failure.
  return kDdErrGeneric;
}

// The output is written on success and left untouched otherwise, so a caller can preset it and
// test the return code. A null output pointer is refused before the search.
int32_t geGetDirect3dErrorName(uint32_t result, const char** name) {
  if (!name) return kGeNullPtrParam;
  // std::size takes the row count from the array itself, so rows can be added without changing a
  // number elsewhere.
  const char* found = Find(kDirect3dNames, std::size(kDirect3dNames), result);
  if (!found) return kGeNotFound;
  *name = found;
  return kGeNoError;
}

// Works like the Direct3D lookup on the other table. The two report kGeNotFound separately, which
// is what lets geLogDirectXError try one and then the other.
int32_t geGetDirectDrawErrorName(uint32_t result, const char** name) {
  if (!name) return kGeNullPtrParam;
  const char* found = Find(kDirectDrawNames, std::size(kDirectDrawNames), result);
  if (!found) return kGeNotFound;
  *name = found;
  return kGeNoError;
}

// The first parameter is unnamed because nothing here reads it. The answer is kGeDirectXError
// whether or not a name was found, so a caller can return it directly.
int32_t geLogDirectXError(const char*, uint32_t result) {
  char text[kNameBufferSize];
  const char* name = nullptr;
  // The second lookup runs when the first has failed, and the name is read when one of them has
  // succeeded, so the null it starts with is not printed. With 0x8876021C the Direct3D table
  // misses and the DirectDraw table gives "DDERR_WASSTILLDRAWING"; with 0x88760001 both miss and
  // the text becomes "Unknown error 88760001".
  if (geGetDirect3dErrorName(result, &name) == kGeNoError || geGetDirectDrawErrorName(result, &name) == kGeNoError)
    std::snprintf(text, sizeof text, "%s", name);
  else
    std::snprintf(text, sizeof text, "Unknown error %08x", result);
  // Appends, so whatever call name is already in the message text stays in front of the result's
  // name.
  geAppendErrorText(text);
  return kGeDirectXError;
}

// For callers that have not set the message text: it does both steps in the order they need. With
// "LPDIRECTDRAWSURFACE::Lock: " and 0x887601C2 the text ends up as that call followed by
// "DDERR_SURFACELOST". The call string should carry its own colon and space, since no separator is
// added here.
int32_t geReportDirectXError(const char* call, uint32_t result) {
  geSetErrorText(call);
  return geLogDirectXError(call, result);
}
