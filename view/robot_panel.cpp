// The robot panel on Direct2D and DirectWrite. The brushes and the text
// format are the view's drawing resources like its other brushes: created
// right after them from the same render target, discarded with them, each
// released once and set to null. The DirectWrite factory is made with the
// text format and released with it. DirectWrite is loaded at run time, not
// imported, so the program imports only what it did before and starts where
// the library is missing; there the panel has no texts. Once loaded it stays
// loaded for the life of the process, as the sensor runtime does.
#include "view/robot_panel.h"

#include <cwchar>

#include "output/robot_served.h"
#include "pose/rest_posture.h"
#include "view/skeleton_view.h"

namespace {

using DWriteCreateFactoryFunction = HRESULT(WINAPI*)(DWRITE_FACTORY_TYPE, REFIID, IUnknown**);

// Loaded on first need; never freed (see above).
HMODULE g_writeLibrary = nullptr;

HRESULT CreateWriteFactory(IDWriteFactory** factory)
{
    *factory = nullptr;
    if (!g_writeLibrary)
        g_writeLibrary = LoadLibraryW(L"dwrite.dll");
    if (!g_writeLibrary)
        return E_FAIL;
    const auto create = reinterpret_cast<DWriteCreateFactoryFunction>(
        reinterpret_cast<void*>(GetProcAddress(g_writeLibrary, "DWriteCreateFactory")));
    if (!create)
        return E_FAIL;
    return create(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), reinterpret_cast<IUnknown**>(factory));
}

// The first of these the system has: Windows has the first two; Wine's
// DirectWrite lists only the host's fonts, such as the last two.
const wchar_t* const kTextFonts[] = {L"Segoe UI", L"Tahoma", L"Arial", L"Liberation Sans", L"DejaVu Sans"};
const wchar_t kTextLocale[] = L"en-us";

template <typename T>
void ReleaseAndClear(T*& reference)
{
    if (reference) {
        reference->Release();
        reference = nullptr;
    }
}

D2D1_COLOR_F ColourOf(RobotPanelInk ink)
{
    const RobotPanelColour& c = kRobotPanelColours[ink];
    return {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, 1.0f};
}

const wchar_t* TextFont(IDWriteFactory* factory)
{
    IDWriteFontCollection* fonts = nullptr;
    const wchar_t* found = kTextFonts[0];
    if (FAILED(factory->GetSystemFontCollection(&fonts, FALSE)) || !fonts)
        return found;
    for (const wchar_t* name : kTextFonts) {
        UINT32 index = 0;
        BOOL exists = FALSE;
        if (SUCCEEDED(fonts->FindFamilyName(name, &index, &exists)) && exists) {
            found = name;
            break;
        }
    }
    fonts->Release();
    return found;
}

// The text format, centred both ways in its box. Null when DirectWrite
// cannot make one: the panel is then drawn without its texts.
void CreateTextFormat(AppContext& context)
{
    if (FAILED(CreateWriteFactory(&context.writeFactory)) || !context.writeFactory) {
        context.writeFactory = nullptr;
        return;
    }
    if (FAILED(context.writeFactory->CreateTextFormat(TextFont(context.writeFactory), nullptr, DWRITE_FONT_WEIGHT_BOLD,
                                                      DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                                      kRobotPanelTextSize, kTextLocale,
                                                      &context.robotPanelTextFormat)) ||
        !context.robotPanelTextFormat) {
        context.robotPanelTextFormat = nullptr;
        ReleaseAndClear(context.writeFactory);
        return;
    }
    context.robotPanelTextFormat->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    context.robotPanelTextFormat->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
}

D2D1_POINT_2F ToD2DPoint(const ScreenPoint& point)
{
    return D2D1_POINT_2F{point.x, point.y};
}

void DrawScene(AppContext& context, const RobotPanelScene& scene)
{
    ID2D1HwndRenderTarget* target = context.renderTarget;
    ID2D1SolidColorBrush* const* brushes = context.robotPanelBrushes;
    const D2D1_RECT_F background = {scene.background.left, scene.background.top, scene.background.right,
                                    scene.background.bottom};
    target->FillRectangle(&background, brushes[kInkBackground]);
    if (context.robotPanelTextFormat) {
        for (int k = 0; k < scene.textCount; ++k) {
            const RobotPanelText& t = scene.texts[k];
            const D2D1_RECT_F box = {t.box.left, t.box.top, t.box.right, t.box.bottom};
            target->DrawText(t.text, static_cast<UINT32>(std::wcslen(t.text)), context.robotPanelTextFormat, &box,
                             brushes[t.ink], D2D1_DRAW_TEXT_OPTIONS_NONE, DWRITE_MEASURING_MODE_NATURAL);
        }
    }
    for (int k = 0; k < scene.lineCount; ++k) {
        const RobotPanelLine& line = scene.lines[k];
        target->DrawLine(ToD2DPoint(line.from), ToD2DPoint(line.to), brushes[line.ink], line.width, nullptr);
    }
    for (int k = 0; k < scene.ringCount; ++k) {
        const RobotPanelRing& ring = scene.rings[k];
        const D2D1_ELLIPSE ellipse = {ToD2DPoint(ring.centre), ring.radius, ring.radius};
        target->DrawEllipse(&ellipse, brushes[ring.ink], ring.width, nullptr);
    }
}

}  // namespace

HRESULT CreateRobotPanelResources(AppContext& context)
{
    if (!context.robotPanel)
        return S_OK;
    if (!context.renderTarget)
        return E_POINTER;
    for (int ink = 0; ink < kRobotPanelInkCount; ++ink) {
        const D2D1_COLOR_F colour = ColourOf(static_cast<RobotPanelInk>(ink));
        HRESULT result = context.renderTarget->CreateSolidColorBrush(&colour, nullptr, &context.robotPanelBrushes[ink]);
        if (FAILED(result))
            return result;
        if (!context.robotPanelBrushes[ink])
            return E_POINTER;
    }
    CreateTextFormat(context);
    return S_OK;
}

void DiscardRobotPanelResources(AppContext& context)
{
    for (ID2D1SolidColorBrush*& brush : context.robotPanelBrushes)
        ReleaseAndClear(brush);
    ReleaseAndClear(context.robotPanelTextFormat);
    ReleaseAndClear(context.writeFactory);
}

void KeepRobotPanelFrame(AppContext& context, uint32_t trackingId, const ServoFrame& frame, const ServoArmGates& gates)
{
    if (!context.robotPanel)
        return;
    RobotPanelState& state = context.robotPanelState;
    state.given = true;
    state.frame = frame;
    state.seated = context.seatedMode;
    state.gates = gates;
    state.trackingId = trackingId;
    state.speedHeld = context.motion.enabled ? context.motionState.robot.heldBack : 0;
    NoteRobotDelivered(context);
}

namespace {

// The panel from the frame drawn: who of the frame is in view, and the scene.
void DrawPanel(AppContext& context, const SkeletonFrame& frame, int viewWidth, int viewHeight)
{
    RobotPanelState& state = context.robotPanelState;
    state.anyoneInView = false;
    state.slot = -1;
    state.atRest = context.motion.enabled && CurrentRestPhase(context.motionState) == RestPhase::AtRest;
    for (int slot = 0; slot < SkeletonSlotCount; ++slot) {
        const SkeletonData& body = frame.skeletons[slot];
        if (body.trackingState != SkeletonTracked)
            continue;
        state.anyoneInView = true;
        if (state.given && body.trackingId == state.trackingId)
            state.slot = slot;
    }
    RobotPanelScene scene;
    BuildRobotPanelScene(state, context.servoFit, context.followOperator, viewWidth, viewHeight, &scene);
    DrawScene(context, scene);
}

}  // namespace

void DrawRobotPanel(AppContext& context, const SkeletonFrame& frame, int viewWidth, int viewHeight)
{
    if (!context.robotPanel || !context.renderTarget || !context.robotPanelBrushes[0])
        return;
    // Kept for the rest timer's redraw, when the sensor gives no frames.
    context.viewFrame = frame;
    DrawPanel(context, frame, viewWidth, viewHeight);
}

void RedrawRobotPanel(AppContext& context)
{
    if (!context.robotPanel || FAILED(EnsureRenderResources(context)))
        return;
    int viewWidth = 0;
    int viewHeight = 0;
    BeginViewFrame(context, &viewWidth, &viewHeight);
    // The people as the last sensor frame showed them, so that outside the
    // panel the view stays as it is; the panel with nobody in view.
    RedrawSkeletonFrame(context, context.viewFrame, viewWidth, viewHeight);
    if (context.robotPanelBrushes[0]) {
        const SkeletonFrame nobody = {};
        DrawPanel(context, nobody, viewWidth, viewHeight);
    }
    EndViewFrame(context);
}
