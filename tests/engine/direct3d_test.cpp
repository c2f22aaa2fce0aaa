// The Direct3D back end against the platform's 3D device: which device it chooses, how it maps
// the rendering context onto device states (read from the device's call trace), how it survives
// device loss, and what it sends for polygons, the sorted pass and lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ge_camera.h"
#include "engine/ge_direct3d.h"
#include "engine/ge_light.h"
#include "engine/ge_lists.h"
#include "engine/ge_material.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "engine/ge_texture_image.h"
#include "engine/ge_texture_table.h"
#include "engine_fixture.h"
#include "platform/device3d.h"

namespace {

using platform::Device3dInfo;
using platform::PixelFormat;

// The second field marks hardware. The Ramp and MMX entries differ in nothing but their names, so
// the name is what tells these emulation kinds apart. RGB also offers table fog, which the fog
// fallback test takes away by declaring its own RGB device.
const Device3dInfo kRgb{"RGB Emulation", false, platform::kRasterCapsFogTable, 0};
const Device3dInfo kRamp{"Ramp Emulation", false, 0, 0};
const Device3dInfo kDirect3dMmx{"MMX Emulation", false, 0, 0};

// Holds one camera with one Direct3D renderer and reads results from the device call trace. The
// usual order is Make, then Activate or geSelectCameraRenderer, then TraceOn, then the call under
// test, so that set-up traffic stays out of the trace.
class Direct3dTest : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The device list, texture formats and trace are reached through one shared accessor, so
    // changes made by one test would otherwise carry over into the next.
    platform::reset_device3d_system();
  }
  // Renderers go before the camera they are attached to. The pointers are not cleared here, so a
  // test that calls this by hand must null them itself, or the next TearDown would destroy them a
  // second time.
  void TearDown() override {
    if (renderer) geDestroyRenderer(renderer);
    if (software) geDestroyRenderer(software);
    if (camera) geDestroyCamera(camera);
    platform::reset_device3d_system();
    EngineTest::TearDown();
  }
  // A camera with a headless 640 x 480 display and a Direct3D renderer attached (not yet current).
  void Make(std::vector<Device3dInfo> devices = {kRgb}) {
    // The list is installed before the renderer is created, so device counting and selection work
    // on the devices of this test.
    platform::device3d_system().devices = std::move(devices);
    ASSERT_EQ(geCreateCamera(640, 480, nullptr, 1, 0, &camera), kGeNoError);
    ASSERT_EQ(geCreateRenderer(kGeDirect3dRenderer, 0, &renderer), kGeNoError);
    ASSERT_EQ(geAttachRendererToCamera(renderer, camera), kGeNoError);
    // The cast holds because the renderer was created with the Direct3D kind. The pointer is
    // borrowed: TearDown frees nothing through it, and it must not be used once the renderer is
    // gone.
    context = static_cast<geDirect3dContext*>(renderer->backEnd);
  }
  // Surfaces of the given format and device kind, then activation.
  int32_t Activate(const PixelFormat& format, int32_t kind) {
    // The 64 x 48 target is independent of the 640 x 480 display. An error from making the
    // surfaces is returned before activation is tried, so a caller can expect either step's error
    // code from one call.
    auto target = std::make_shared<platform::Surface>(64, 48, format);
    int32_t r = geDirect3dRecreateSurfaces(context, camera->display->current, target, geDisplayRect{0, 0, 64, 48}, kind);
    return r != kGeNoError ? r : geDirect3dActivate(context, 1);
  }
  static std::vector<std::string>& Trace() { return platform::device3d_system().trace; }
  // Clearing drops whatever was recorded earlier, so later checks see calls from this point on. A
  // test may call it repeatedly to separate its phases.
  static void TraceOn() {
    platform::device3d_system().trace_on = true;
    Trace().clear();
  }
  // Compares whole lines, so both the state number and its value must match, but the position in
  // the trace does not matter. Tests that care about order compare States() instead.
  static bool Traced(const std::string& line) { return std::find(Trace().begin(), Trace().end(), line) != Trace().end(); }
  // The state calls of the trace, in order.
  static std::vector<std::string> States() {
    // rfind with position 0 can match at the start of the line alone, which makes it a prefix
    // test. Draw, scene and light calls are dropped, and the order of the rest is kept so that two
    // sequences can be compared directly.
    std::vector<std::string> out;
    for (const std::string& line : Trace())
      if (line.rfind("SetRenderState", 0) == 0 || line.rfind("SetLightState", 0) == 0 ||
          line.rfind("SetTextureStageState", 0) == 0)
        out.push_back(line);
    return out;
  }

  geCamera* camera = nullptr;
  geRenderer* renderer = nullptr;
  geRenderer* software = nullptr;
  geDirect3dContext* context = nullptr;
};

TEST_F(Direct3dTest, DevicesAreCountedAndChosenByKind) {
  struct Case {
    const char* what;
    std::vector<Device3dInfo> devices;
    int32_t kind;
    int32_t result;
    int32_t count;
    // Null marks the rows where activation must fail, so there is no device whose name could be
    // compared.
    const char* chosen;
  };
  const Device3dInfo first{"Card A", true, 0, 0}, second{"Card B", true, 0, 0};
  // Falling back is particular to Ramp: it accepts RGB in its place but not MMX, while a hardware
  // request on a machine with RGB alone fails with its own error code. The count covers the listed
  // devices whether or not one is chosen.
  const Case cases[] = {
      {"Ramp without Ramp falls back to RGB", {kRgb, kDirect3dMmx}, kGeDeviceRamp, kGeNoError, 2, "RGB Emulation"},
      {"Ramp where it exists", {kRamp, kRgb}, kGeDeviceRamp, kGeNoError, 2, "Ramp Emulation"},
      {"neither Ramp nor RGB", {kDirect3dMmx}, kGeDeviceRamp, kGeEmulationDeviceNotFound, 1, nullptr},
      {"no hardware", {kRgb}, kGeDeviceHardware, kGeNoHwAcceleration, 1, nullptr},
      {"the last hardware device wins", {first, kRgb, second}, kGeDeviceHardware, kGeNoError, 3, "Card B"},
      {"MMX", {kRgb, kDirect3dMmx}, kGeDeviceMmx, kGeNoError, 2, "MMX Emulation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(c.devices);
    EXPECT_EQ(Activate(platform::kRgb565, c.kind), c.result);
    int32_t count = 0;
    ASSERT_EQ(geGetRendererNumGraphicsDevices(renderer, &count), kGeNoError);
    EXPECT_EQ(count, c.count);
    if (c.chosen) {
      ASSERT_NE(context->device, nullptr);
      EXPECT_EQ(context->device->info().name, c.chosen);
    }
    // Each row needs a renderer made against its own device list, so the fixture is taken down and
    // set up by hand. Nulling the pointers keeps the framework's final TearDown from destroying
    // them again; context stays stale until the next Make assigns it.
    TearDown();
    renderer = nullptr;
    camera = nullptr;
    SetUp();
  }
}

TEST_F(Direct3dTest, TwoHardwareDevicesAreReportedAfterTheEmulationKinds) {
  Make({Device3dInfo{"Card A", true, 0, 0}, kRgb, Device3dInfo{"Card B", true, 0, 0}, kRamp});
  int32_t count = 0;
  ASSERT_EQ(geGetRendererNumGraphicsDevices(renderer, &count), kGeNoError);
  ASSERT_EQ(count, 4);
  // The count is of devices but the array receives kinds: four devices give three entries because
  // both cards share one. The -1 fill shows that the fourth slot was not written.
  int32_t kinds[4] = {-1, -1, -1, -1};
  ASSERT_EQ(geGetRendererGraphicsDevices(renderer, kinds), kGeNoError);
  EXPECT_EQ(kinds[0], kGeDeviceRamp);
  EXPECT_EQ(kinds[1], kGeDeviceRgb);
  EXPECT_EQ(kinds[2], kGeDeviceHardware) << "one entry for all hardware devices";
  EXPECT_EQ(kinds[3], -1);
}

TEST_F(Direct3dTest, PixelFormatsClassifyByBitsAndMasks) {
  struct Case {
    PixelFormat format;
    // The size class follows the bytes per pixel: 1 for the palette format, 2 for 16-bit, 3 for
    // 24-bit and 4 for 32-bit formats. An unrecognised format gives 0 for both the code and the
    // class.
    int32_t code, sizeClass;
  };
  // The three rows that expect 0 show that depth alone is not enough. The 32-bit one has red in
  // the low byte and blue in the third, the 16-bit one has four-bit channels without an alpha
  // mask, and the last has an unlisted depth of 12.
  const Case cases[] = {
      {platform::kArgb1555, 5, 2}, {platform::kRgb555, 2, 2},      {platform::kRgb565, 3, 2},
      {platform::kArgb4444, 4, 2}, {platform::kRgb888, 6, 3},      {platform::kXrgb8888, 7, 4},
      {platform::kArgb8888, 8, 4}, {platform::kPalette8, 1, 1},    {PixelFormat{32, 0xff, 0xff00, 0xff0000, 0xff000000u, false}, 0, 0},
      {PixelFormat{16, 0xf00, 0xf0, 0xf, 0, false}, 0, 0},        {PixelFormat{12, 0xf00, 0xf0, 0xf, 0, false}, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t cls = -1;
    EXPECT_EQ(geDirect3dClassifyFormat(c.format, &cls), c.code) << c.format.bits_per_pixel << " " << c.format.red_mask;
    EXPECT_EQ(cls, c.sizeClass);
  }
  Make();
  EXPECT_EQ(Activate(PixelFormat{16, 0xf00, 0xf0, 0xf, 0, false}, kGeDeviceRgb), kGeUnimplemented)
      << "an unsupported render target";
}

TEST_F(Direct3dTest, TextureFormatsFollowTheDisplayFormat) {
  struct Case {
    const char* what;
    PixelFormat display;
    std::vector<PixelFormat> offered;
    // These are the codes from the classification table above: 2 is RGB 555, 3 is RGB 565, 4 is
    // ARGB 4444, 5 is ARGB 1555 and 7 is XRGB 8888.
    int32_t opaque, alpha;
  };
  // The order of the offered list does not decide: the 555 display takes 555 although it comes
  // last, and picks ARGB 4444 for alpha although it also offers 1555. Where no alpha format is
  // offered, as in the last two rows, the alpha code repeats the opaque one.
  const Case cases[] = {
      {"555 display", platform::kRgb555, {platform::kRgb565, platform::kArgb4444, platform::kArgb1555, platform::kRgb555}, 2, 4},
      {"565 display keeps its own", platform::kRgb565, {platform::kRgb565, platform::kArgb1555, platform::kRgb555}, 3, 5},
      {"32-bit display takes it over 16-bit", platform::kXrgb8888, {platform::kRgb565, platform::kXrgb8888}, 7, 7},
      {"16-bit over 32-bit when the display has neither", platform::kRgb555, {platform::kXrgb8888, platform::kRgb565}, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make();
    // Takes effect although the renderer already exists, because the formats are chosen during
    // activation. It must therefore come after Make and before Activate.
    platform::device3d_system().texture_formats = c.offered;
    ASSERT_EQ(Activate(c.display, kGeDeviceRgb), kGeNoError);
    EXPECT_EQ(context->request.opaqueFormat, c.opaque);
    EXPECT_EQ(context->request.alphaFormat, c.alpha) << "the opaque code without an alpha format";
    EXPECT_EQ(context->request.memoryMode, 1) << "emulation: system memory";
    TearDown();
    renderer = nullptr;
    camera = nullptr;
    SetUp();
  }
  Make();
  // The one format on offer has an alpha mask, so there is no opaque choice and activation has to
  // fail instead of using it for both.
  platform::device3d_system().texture_formats = {platform::kArgb4444};
  EXPECT_EQ(Activate(platform::kRgb565, kGeDeviceRgb), kGeNoCompatibleTextureFormat);
}

// A colour channel of 1.0 becomes 0xff and then keeps just the high bits the display stores: five
// bits leave 0xf8 and six leave 0xfc. The 565 display thus gets 0xf8fcf8, which the trace prints
// in decimal as 16317688.
TEST_F(Direct3dTest, FogColourIsMaskedForSixteenBitDisplays) {
  struct Case {
    PixelFormat display;
    const char* sent;
  };
  const Case cases[] = {{platform::kRgb565, "SetRenderState 34 16317688"},   // 0xf8fcf8
                        {platform::kRgb555, "SetRenderState 34 16316664"},   // 0xf8f8f8
                        {platform::kXrgb8888, "SetRenderState 34 16777215"}};  // 0xffffff
  for (const Case& c : cases) {
    Make();
    ASSERT_EQ(Activate(c.display, kGeDeviceRgb), kGeNoError);
    TraceOn();
    geRenderingContext rc{};
    // Words 8 to 10 are the red, green and blue of the fog, and the mask bit 0x40 below is what
    // makes the update read them.
    rc.word[8].f = rc.word[9].f = rc.word[10].f = 1.0f;
    ASSERT_EQ(geDirect3dUpdateRenderingContext(context, 0x40, &rc), kGeNoError);
    EXPECT_TRUE(Traced(c.sent)) << c.sent;
    TearDown();
    renderer = nullptr;
    camera = nullptr;
    SetUp();
  }
}

TEST_F(Direct3dTest, TableFogWithoutTheCapabilityBecomesVertexFogAndResendsTheRange) {
  Make({Device3dInfo{"RGB Emulation", false, 0, 0}});
  ASSERT_EQ(Activate(platform::kRgb565, kGeDeviceRgb), kGeNoError);
  TraceOn();
  geRenderingContext rc{};
  // Mode 2 asks for table fog, but the device above was declared without that capability, so the
  // back end has to switch to mode 1, vertex fog.
  rc.word[7].i = 2;
  ASSERT_EQ(geDirect3dUpdateRenderingContext(context, 0x20, &rc), kGeNoError);
  // Fog is enabled, the vertex fog mode is set to linear and table fog is turned off, and then
  // colour, start and end are sent again although the mask named the mode alone. The range values
  // are the bit patterns of floats: 300.0f is 0x43960000, or 1133903872.
  const std::vector<std::string> expected = {
      "SetRenderState 28 1", "SetLightState 4 3", "SetRenderState 35 0",
      "SetRenderState 34 16317688",  // the stored colour 1, 1, 1
      "SetLightState 5 1133903872",  // 300.0f
      "SetLightState 6 1148846080",  // 1000.0f
  };
  const std::vector<std::string> states = States();
  // Further states may follow, so just the first six are compared. The size check has to stop the
  // test first, because begin() + 6 would run past the end of a shorter list.
  ASSERT_GE(states.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(states.begin(), states.begin() + 6), expected);
  // The stored context keeps the mode in effect, not the one requested. The scale is 1 / (1000 -
  // 300), taken from the stored fog range.
  EXPECT_EQ(context->context.word[7].i, 1);
  EXPECT_FLOAT_EQ(context->fogScale, 1.0f / 700.0f);
}

TEST_F(Direct3dTest, ContextsGivenOutsideAFrameWaitForTheNextBegin) {
  Make();
  ASSERT_EQ(geSelectCameraRenderer(camera, renderer), kGeNoError);
  geRenderingContext rc{};
  // Word 16 is the culling mode, selected by mask bit 0x1000. The value 0 reaches the device as
  // state 22 with value 1, no culling, while the getter goes on reporting the earlier 2 until the
  // pending change is applied.
  rc.word[16].i = 0;
  ASSERT_EQ(geSetRenderingContext(camera, 0x1000, &rc), kGeNoError);
  geRenderingContext seen{};
  ASSERT_EQ(geGetRenderingContext(camera, &seen), kGeNoError);
  EXPECT_EQ(seen.word[16].i, 2) << "still pending";
  TraceOn();
  // Beginning the frame is what sends the pending context to the device, so tracing has to be on
  // before this call.
  ASSERT_EQ(geBeginCameraRendering(camera, nullptr, 0, 0), kGeNoError);
  EXPECT_TRUE(Traced("SetRenderState 22 1"));
  ASSERT_EQ(geGetRenderingContext(camera, &seen), kGeNoError);
  EXPECT_EQ(seen.word[16].i, 0);
  ASSERT_EQ(geEndCameraRendering(camera), kGeNoError);
}

TEST_F(Direct3dTest, FilterModesSetOnlyTheirStates) {
  Make();
  ASSERT_EQ(Activate(platform::kRgb565, kGeDeviceRgb), kGeNoError);
  TraceOn();
  ASSERT_EQ(geDirect3dUpdateTextureFiltering(context, 0), kGeNoError);
  ASSERT_EQ(geDirect3dUpdateTextureFiltering(context, 2), kGeNoError);
  // The first three lines belong to mode 0 and the last two to mode 2. Mode 2 leaves stage state
  // 17, the minification filter, alone, so the filtering that results depends on the mode set
  // before it.
  const std::vector<std::string> expected = {"SetTextureStageState 0 17 1", "SetTextureStageState 0 16 1",
                                             "SetTextureStageState 0 18 1", "SetTextureStageState 0 16 2",
                                             "SetTextureStageState 0 18 2"};
  EXPECT_EQ(States(), expected);
  EXPECT_EQ(context->device->stage_state(17), 1u) << "point minification stays";
}

TEST_F(Direct3dTest, ZBufferStatesMapToCompareWriteAndEnable) {
  Make();
  ASSERT_EQ(Activate(platform::kRgb565, kGeDeviceRgb), kGeNoError);
  TraceOn();
  // An unsupported state must be refused before anything is sent; the empty trace shows that no
  // half-applied depth setting is left on the device.
  EXPECT_EQ(context->SetZBufferState(1), kGeUnimplemented);
  EXPECT_TRUE(Trace().empty());
  ASSERT_EQ(context->SetZBufferState(2), kGeNoError);
  ASSERT_EQ(context->SetZBufferState(0), kGeNoError);
  // Each request sends the compare function, the write flag and the enable flag, in that order.
  // State 2 tests with less-or-equal without writing depth; state 0 accepts any depth and turns
  // the test off.
  const std::vector<std::string> expected = {"SetRenderState 23 4", "SetRenderState 14 0", "SetRenderState 7 1",
                                             "SetRenderState 23 8", "SetRenderState 14 0", "SetRenderState 7 0"};
  EXPECT_EQ(States(), expected);
}

// Deactivation, reactivation and a window/full-screen switch give the device the same states.
TEST_F(Direct3dTest, DeviceLossReproducesTheSameStates) {
  Make();
  // The software renderer is there to be switched to: selecting it takes the camera away from the
  // Direct3D renderer, which then releases its device.
  ASSERT_EQ(geCreateRenderer(kGeSoftwareRenderer, 0, &software), kGeNoError);
  ASSERT_EQ(geAttachRendererToCamera(software, camera), kGeNoError);
  geRenderingContext rc{};
  // The values are chosen to differ from what a fresh context would send: fog from 100 to 900
  // instead of 300 to 1000, and a culling value of 1, which the device receives as 2, clockwise.
  // Finding them after the switch shows that they came from the stored context and not from
  // defaults.
  rc.word[7].i = 1;
  rc.word[5].i = 1;
  rc.word[16].i = 1;
  rc.word[8].f = 0.5f;
  rc.word[11].f = 100.0f;
  rc.word[12].f = 900.0f;
  TraceOn();
  ASSERT_EQ(geSelectCameraRenderer(camera, renderer), kGeNoError);
  ASSERT_EQ(geBeginCameraRendering(camera, nullptr, 0, 0), kGeNoError);
  // Set inside a frame, the context is applied at once; outside one it would wait for the next
  // begin.
  ASSERT_EQ(geSetRenderingContext(camera, 0x20 | 0x40 | 0x80 | 0x100 | 0x8 | 0x1000, &rc), kGeNoError);
  ASSERT_EQ(geEndCameraRendering(camera), kGeNoError);

  TraceOn();
  ASSERT_EQ(geSelectCameraRenderer(camera, software), kGeNoError);
  EXPECT_EQ(context->device, nullptr) << "released";
  ASSERT_EQ(geSelectCameraRenderer(camera, renderer), kGeNoError);
  // This sequence is the reference for the two display switches below, which must send the same
  // states with the same values in the same order.
  const std::vector<std::string> reactivated = States();
  ASSERT_FALSE(reactivated.empty());
  EXPECT_TRUE(Traced("SetRenderState 22 2")) << "clockwise culling came back";
  EXPECT_TRUE(Traced("SetLightState 5 1120403456")) << "fog start 100 came back";

  TraceOn();
  geFullScreenMode mode{640, 480, 16, 0, 0};
  ASSERT_EQ(geSetCameraFullScreen(camera, 1, kGeDeviceRgb, &mode), kGeNoError);
  EXPECT_EQ(States(), reactivated) << "full screen";
  TraceOn();
  ASSERT_EQ(geSetCameraWindowed(camera, kGeDeviceRgb, 0), kGeNoError);
  EXPECT_EQ(States(), reactivated) << "back to the window";
  ASSERT_NE(context->device, nullptr);
  EXPECT_EQ(context->device->render_state(22), 2u);
  EXPECT_EQ(context->device->stage_state(16), 2u) << "bilinear filtering";
}

TEST_F(Direct3dTest, VertexFogAlphaFollowsTheDepth) {
  Make();
  // The fields are written straight into the context, so no device or activation is needed to
  // check the arithmetic.
  context->context.word[7].i = 1;
  context->context.word[12].f = 1000.0f;
  context->fogScale = 1.0f / 700.0f;
  // The alpha is (1000 - 650) / 700 = 0.5, times 255 = 127.5, cut to 127 and moved into the top
  // byte. At the start depth of 300 it reaches 255; nearer and farther depths are clamped to 255
  // and 0, so a depth outside the range cannot wrap around.
  EXPECT_EQ(geDirect3dFogSpecular(context, 650.0f), 127u << 24);
  EXPECT_EQ(geDirect3dFogSpecular(context, 300.0f), 0xff000000u);
  EXPECT_EQ(geDirect3dFogSpecular(context, 100.0f), 0xff000000u);
  EXPECT_EQ(geDirect3dFogSpecular(context, 1000.0f), 0u);
  EXPECT_EQ(geDirect3dFogSpecular(context, 1200.0f), 0u);
  context->context.word[7].i = 2;
  EXPECT_EQ(geDirect3dFogSpecular(context, 650.0f), 0u) << "only vertex fog";
}

// Two translucent squares over the same pixels: the far one (mean depth 20) is drawn first, so
// the near one's colour dominates the blend.
TEST_F(Direct3dTest, TheSortedPassDrawsFarPolygonsFirst) {
  Make();
  ASSERT_EQ(geSelectCameraRenderer(camera, renderer), kGeNoError);
  const geDisplayRect whole{0, 0, 64, 48};
  ASSERT_EQ(geResizeCamera(camera, &whole, 64, 48), kGeNoError);
  geMaterialDescriptor d{};
  d.color[0] = d.color[1] = d.color[2] = 1;
  d.ambient = d.diffuse = d.third = 1;
  d.alpha = 0.5f;
  geMaterial* material = nullptr;
  ASSERT_EQ(geCreateMaterial(&d, nullptr, &material), kGeNoError);
  ASSERT_EQ(geAddMaterialToRenderer(material, 1, renderer), kGeNoError);
  // Slot 0 belongs to the fixture's renderer, the only one made here. The alpha of 0.5 is stored
  // ready to be combined with a vertex colour: 0.5 * 255 = 127.5, cut to 127, in the top byte.
  auto* part = static_cast<geDirect3dMaterialPart*>(material->rendererParts[0]);
  ASSERT_EQ(part->alphaBits, 127u << 24);

  // Clip-space squares: x, y in 0..w map to the whole viewport.
  geVertex near[4]{}, far[4]{};
  auto square = [](geVertex* v, float w, uint32_t colour) {
    // Counter-clockwise on the screen: the back end reverses the order before it draws.
    const float corners[4][2] = {{0.1f, 0.1f}, {0.1f, 0.9f}, {0.9f, 0.9f}, {0.9f, 0.1f}};
    for (int i = 0; i < 4; ++i) {
      // Multiplying by w cancels the later division by w, so both squares land on the same pixels
      // at depth 0.5. Their order can then come from the mean depth in the collected entries and
      // from nothing else.
      v[i].sx = corners[i][0] * w;
      v[i].sy = corners[i][1] * w;
      v[i].sz = 0.5f * w;
      v[i].sw = w;
      v[i].colour = colour;
    }
  };
  square(near, 10, 0xff0000);
  square(far, 20, 0x00ff00);
  gePolygon polygon{};
  polygon.cornerCount = 4;
  for (int i = 0; i < 4; ++i) polygon.indices[i] = i;
  ASSERT_EQ(geBeginCameraRendering(camera, nullptr, 0, 1), kGeNoError);
  ASSERT_EQ(geBeginCameraSortedPass(camera), kGeNoError);
  // The entries are put straight into the collection between the begin and end of the sorted pass,
  // near one first. Drawing in insertion order would put green on top, so the colour check below
  // fails unless the pass really sorts by depth.
  context->collected.push_back({&polygon, near, part, nullptr, part->alphaBits, nullptr, 2, 10.0f, 0});
  context->collected.push_back({&polygon, far, part, nullptr, part->alphaBits, nullptr, 2, 20.0f, 0});
  TraceOn();
  ASSERT_EQ(geEndCameraSortedPass(camera), kGeNoError);
  ASSERT_EQ(geEndCameraRendering(camera), kGeNoError);
  EXPECT_TRUE(Traced("SetRenderState 27 1"));
  EXPECT_EQ(Trace().back(), "EndScene");
  const uint32_t pixel = camera->display->render->pixel(32, 24);
  // Red has 5 bits and green 6 in this 565 pixel, so their full scales are 31 and 63. The check
  // that follows cross-multiplies to compare them as fractions: red 23 and green 32 give 1449
  // against 992 + 300, while the reverse order, about 16 and 47, falls short.
  const uint32_t red = pixel >> 11, green = (pixel >> 5) & 63;
  // Red last on white gives red 3/4 and green 1/2 of full scale; green last the reverse.
  EXPECT_GT(red * 63, green * 31 + 300) << "red drawn last";
  EXPECT_GT(green, 0u) << "green below it";
  // The pass must drop its entries when it ends, since they point at vertices and polygons that
  // belong to the caller and may be gone by the next frame.
  EXPECT_TRUE(context->collected.empty());
  EXPECT_EQ(context->collecting, 0);
  EXPECT_EQ(geDestroyMaterial(material), kGeNoError);
}

// An object without meshes: the walk over its tree calls the mesh-part maker once with no mesh,
// which it refuses; the object takes a part of no meshes, draws nothing and goes again cleanly.
// A mesh attached later gets its part when the object is added again.
TEST_F(Direct3dTest, AnEmptyObjectIsAddedWithoutMeshPartsAndDrawsNothing) {
  Make();
  ASSERT_EQ(geSelectCameraRenderer(camera, renderer), kGeNoError);
  const geDisplayRect whole{0, 0, 64, 48};
  ASSERT_EQ(geResizeCamera(camera, &whole, 64, 48), kGeNoError);
  geObject* empty = nullptr;
  ASSERT_EQ(geCreateObject(&empty), kGeNoError);
  ASSERT_EQ(geAddObjectToRenderer(empty, 0, renderer), kGeNoError);
  auto* part = static_cast<geDirect3dObjectPart*>(empty->rendererParts[0]);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->meshCount, 0);
  ASSERT_EQ(geBeginCameraRendering(camera, nullptr, 0, 1), kGeNoError);
  TraceOn();
  // No meshes, no bounding box for the visibility test: refused, nothing drawn.
  EXPECT_EQ(geRenderObject(camera, empty), kGeNullPtrParam);
  EXPECT_TRUE(std::none_of(Trace().begin(), Trace().end(),
                           [](const std::string& line) { return line.rfind("DrawPrimitive", 0) == 0; }));
  ASSERT_EQ(geEndCameraRendering(camera), kGeNoError);
  EXPECT_EQ(geRemoveObjectFromRenderer(empty, renderer), kGeNoError);
  // Removal clears the object's slot, so the old part pointer must not be used again; it is read
  // anew after the second add.
  EXPECT_EQ(empty->rendererParts[0], nullptr);

  geMesh* mesh = nullptr;
  ASSERT_EQ(geCreateMesh(&mesh), kGeNoError);
  ASSERT_EQ(geAddMeshToObject(empty, mesh), kGeNoError);
  ASSERT_EQ(geAddObjectToRenderer(empty, 0, renderer), kGeNoError);
  part = static_cast<geDirect3dObjectPart*>(empty->rendererParts[0]);
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->meshCount, 1);
  EXPECT_EQ(part->meshParts[0]->mesh, mesh);
  EXPECT_EQ(geDestroyObject(empty), kGeNoError);
}

// Device lights exist only while the device is active and lighting is on; they follow the
// light's enable flag and go with the device.
TEST_F(Direct3dTest, DeviceLightsFollowTheLightingSwitchAndTheDevice) {
  Make();
  geLightDescription d{};
  d.kind = 2;
  d.enable = 1;
  d.color[0] = 1;
  d.direction[2] = -1;
  geLight* light = nullptr;
  ASSERT_EQ(geCreateLight(&d, &light), kGeNoError);
  ASSERT_EQ(geAddLightToRenderer(light, renderer), kGeNoError);
  // Lighting is switched off before the renderer is selected, so activation finds the light
  // registered but makes no device light for it.
  ASSERT_EQ(geSetRendererLighting(renderer, 0), kGeNoError);
  ASSERT_EQ(geSelectCameraRenderer(camera, renderer), kGeNoError);
  auto* part = static_cast<geDirect3dLightPart*>(light->rendererParts[0]);
  EXPECT_EQ(part->deviceLight, 0u) << "lighting off: no device light";
  TraceOn();
  // Without a device light there is nothing to update, so the change must stay in the light's
  // part. Turning lighting on later creates the device light from that stored flag, which is why
  // it starts inactive.
  ASSERT_EQ(geEnableLight(light, 0), kGeNoError);
  EXPECT_TRUE(Trace().empty()) << "only the flag is stored";
  ASSERT_EQ(geSetRendererLighting(renderer, 1), kGeNoError);
  EXPECT_NE(part->deviceLight, 0u);
  EXPECT_TRUE(Traced("SetLight 0")) << "made inactive, as its part says";
  ASSERT_EQ(geEnableLight(light, 1), kGeNoError);
  EXPECT_EQ(Trace().back(), "SetLight 1");
  // Reading the values back checks the translation as well: the engine's light kind 2 has to
  // arrive as device type 3, with the direction unchanged.
  platform::Light3d values;
  ASSERT_EQ(context->device->get_light(part->deviceLight, &values), platform::SurfaceResult::Ok);
  EXPECT_EQ(values.type, 3) << "directional";
  EXPECT_FLOAT_EQ(values.direction[2], -1.0f);
  // Releasing the device light also resets the handle to 0, the same value as before lighting was
  // first switched on, so the part never refers to a released light.
  ASSERT_EQ(geSetRendererLighting(renderer, 0), kGeNoError);
  EXPECT_EQ(part->deviceLight, 0u);
  EXPECT_EQ(Trace().back(), "ReleaseLight");
  ASSERT_EQ(geRemoveLightFromRenderer(light, renderer), kGeNoError);
  EXPECT_EQ(geDestroyLight(light), kGeNoError);
}

// One texture for two materials on a hardware device, the first without video memory and the
// second with it: the second makes the texture's video twin rather than failing, and the device
// made again (materials in their list's order, as on leaving full screen) takes both back.
TEST_F(Direct3dTest, ATextureSharedByASystemAndAVideoMaterialGetsItsVideoTwinInEitherOrder) {
  Make({Device3dInfo{"Card", true, 0, 0}, kRgb});
  ASSERT_EQ(Activate(platform::kRgb565, kGeDeviceHardware), kGeNoError);
  geTextureImageDesc image{16, 16, 0, nullptr, 6, 1, kGeInMemory, 1, 0, 0, nullptr};
  ASSERT_EQ(geCreateTextureImage(&image), kGeNoError);
  geTexture* texture = nullptr;
  ASSERT_EQ(geCreateTextureFromImage(image.image, &texture), kGeNoError);
  geMaterialDescriptor d{};
  d.color[0] = d.color[1] = d.color[2] = 1.0f;
  d.alpha = 1.0f;
  d.texture = texture;
  geMaterial* system = nullptr;
  geMaterial* video = nullptr;
  ASSERT_EQ(geCreateMaterial(&d, nullptr, &system), kGeNoError);
  ASSERT_EQ(geCreateMaterial(&d, nullptr, &video), kGeNoError);
  geAddTextureRef(texture);  // each material's reference
  geAddTextureRef(texture);
  // The middle argument asks for video memory. The material without it goes first, so the texture
  // part already exists in system memory when the second material needs the video copy.
  ASSERT_EQ(geAddMaterialToRenderer(system, 0, renderer), kGeNoError);
  ASSERT_EQ(geAddMaterialToRenderer(video, 1, renderer), kGeNoError);
  auto* part = static_cast<geDirect3dMaterialPart*>(video->rendererParts[0]);
  ASSERT_NE(part, nullptr);
  ASSERT_NE(part->texturePart, nullptr);
  EXPECT_NE(part->texturePart->videoInterface, nullptr);
  // Both materials share one texture part, which counts each of them as a user on the device.
  EXPECT_EQ(part->texturePart->deviceUse, 2);
  // The second round starts from a device that was itself made again, so a use count that drifted
  // by one on each reactivation would show up here.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(geDirect3dActivate(context, 0), kGeNoError);
    EXPECT_EQ(part->texturePart->deviceUse, 0);
    ASSERT_EQ(geDirect3dActivate(context, 1), kGeNoError) << round;
    EXPECT_EQ(part->texturePart->deviceUse, 2);
    EXPECT_NE(part->texturePart->videoInterface, nullptr);
  }
  // The materials go first, then the test's own texture reference, and last the image the texture
  // was made from.
  EXPECT_EQ(geDestroyMaterial(system), kGeNoError);
  EXPECT_EQ(geDestroyMaterial(video), kGeNoError);
  geReleaseTexture(texture);
  geDestroyTextureImage(image.image);
}

class Direct3dListTest : public Direct3dTest {
 protected:
  // Selecting the renderer activates its device before tracing starts, so the trace holds just
  // what the list calls send. No frame is begun, which leaves opening the scene to the list
  // functions.
  void SetUp() override {
    Direct3dTest::SetUp();
    Make();
    ASSERT_EQ(geSelectCameraRenderer(camera, renderer), kGeNoError);
    TraceOn();
  }
  // The last draw call of the trace.
  static std::string LastDraw() {
    // Searches from the end, because state and scene calls may follow the draw. The empty string
    // for a trace without a draw makes a comparison with an expected line fail visibly.
    for (auto it = Trace().rbegin(); it != Trace().rend(); ++it)
      if (it->rfind("Draw", 0) == 0) return *it;
    return "";
  }
};

TEST_F(Direct3dListTest, LineListsAreLimitedTo1024VerticesAndLines) {
  std::vector<float> points(3 * 1024, 1.0f);
  // One entry more than the limit, so a count of 1025 still lies within the array and the refusal
  // can come from the limit alone. The same array serves as start and end of each line.
  std::vector<int32_t> ends(1025, 0);
  geLineList list{{1, 1, 1}, 1024, 1024, points.data(), ends.data(), ends.data()};
  EXPECT_EQ(geRenderLineList(camera, &list), kGeNoError);
  // The trace gives primitive type 2, a line list, then the vertex format, 1024 vertices and 2048
  // indices, two for each of the 1024 lines.
  EXPECT_EQ(LastDraw(), "DrawIndexedPrimitive 2 0x000001e2 1024 2048 8");
  EXPECT_TRUE(Traced("BeginScene")) << "a list outside a frame opens its own scene";
  EXPECT_EQ(context->sceneOpen, 0);
  Trace().clear();
  list.lineCount = 1025;
  EXPECT_EQ(geRenderLineList(camera, &list), kGeIndexOutOfRange);
  list.lineCount = 1;
  // With 1024 vertices the last valid index is 1023. One line is enough here, as its start and end
  // both read this entry.
  ends[0] = 1024;
  EXPECT_EQ(geRenderLineList(camera, &list), kGeIndexOutOfRange) << "an index beyond the vertices";
  EXPECT_TRUE(Trace().empty()) << "nothing reached the device";
}

TEST_F(Direct3dListTest, TriangleListsReverseTheirWindingAndCountTriangles) {
  const float v[4][6] = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0}, {1, 1, 0, 1, 1, 0}, {0, 1, 0, 0, 1, 0}};
  std::vector<float> vertices(&v[0][0], &v[0][0] + 24);
  // The sixth float of each vertex is the slot for a packed colour. All bits set is not a number
  // when read as a float, so the bytes are copied in place instead of being assigned as a value.
  for (int i = 0; i < 4; ++i) std::memcpy(&vertices[static_cast<size_t>(i * 6 + 5)], "\xff\xff\xff\xff", 4);
  // The first array forms two separate triangles over the square. The second is read as a fan
  // around its first entry, which makes 5 - 2 = 3 triangles.
  const int32_t six[6] = {0, 1, 2, 0, 2, 3}, five[5] = {0, 1, 2, 3, 1};
  geTriangleList list{};
  list.flags = kGeTriangleListPrelit;
  list.colour[0] = list.colour[1] = list.colour[2] = 1;
  list.lightingMode = 3;
  list.alpha = 0.5f;
  list.vertexCount = 4;
  list.vertices = vertices.data();
  list.indexKind = 0;
  list.indexCount = 6;
  list.indices = six;
  // Word 12 accumulates over calls, so it starts from zero here: the list adds 6 / 3 = 2, and the
  // fan later raises it to 5.
  geResetCameraStatistics(camera);
  ASSERT_EQ(geRenderTriangleList(camera, &list), kGeNoError);
  EXPECT_EQ(LastDraw(), "DrawIndexedPrimitive 4 0x000001e2 4 6 8");
  EXPECT_FALSE(Traced("SetRenderState 27 1")) << "pre-lit with alpha 0.5 and no texture: no blending";
  geRenderStats stats{};
  geGetCameraStatistics(camera, &stats);
  EXPECT_EQ(stats.word[12].i, 2);

  // Index kind 1 selects a fan, which the trace shows as primitive type 6 instead of 4, with the
  // five indices passed on as they are.
  list.indexKind = 1;
  list.indexCount = 5;
  list.indices = five;
  ASSERT_EQ(geRenderTriangleList(camera, &list), kGeNoError);
  EXPECT_EQ(LastDraw(), "DrawIndexedPrimitive 6 0x000001e2 4 5 8");
  geGetCameraStatistics(camera, &stats);
  EXPECT_EQ(stats.word[12].i, 5) << "a fan of 5 adds 3 triangles";

  // A pre-lit list keeps the pre-lit layout whatever its lighting mode.
  list.lightingMode = 1;
  ASSERT_EQ(geRenderTriangleList(camera, &list), kGeNoError);
  EXPECT_EQ(LastDraw(), "DrawIndexedPrimitive 6 0x000001e2 4 5 8");

  // Cleared once before both refusals, so the empty trace at the end shows that the checks run
  // before any state or vertex is sent.
  Trace().clear();
  const int32_t beyond[3] = {0, 1, 4};
  list.indexKind = 0;
  list.indexCount = 3;
  list.indices = beyond;
  EXPECT_EQ(geRenderTriangleList(camera, &list), kGeIndexOutOfRange);
  // All the entries are 0, a valid index, so the refusal can come only from the number of indices.
  std::vector<int32_t> many(40000, 0);
  list.indexCount = 40000;
  list.indices = many.data();
  EXPECT_EQ(geRenderTriangleList(camera, &list), kGeIndexOutOfRange) << "more indices than the buffer holds";
  EXPECT_TRUE(Trace().empty());
}

}  // namespace
