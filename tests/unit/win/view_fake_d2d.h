// Test doubles of the three Direct2D interfaces the view uses, built on
// mingw-w64's own d2d1.h declarations, so that the real view functions run
// against them without a window or a graphics device.
//
// FakeFactory hands out FakeRenderTargets, which hand out FakeBrushes; all
// of them stay alive with the FakeFactory (Release only counts), so a test
// can look at an object after the view has let go of it. Every call the view
// is not expected to make fails the test.
#pragma once

#include <windows.h>
#include <d2d1.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fake_d2d {

// ADD_FAILURE marks the test as failed but does not leave the function, so methods with a result
// still have to return something after it. __func__ puts the name of the called method in the
// message. The macro is undefined again at the end of the header, so it does not reach the tests
// that include it.
#define FAKE_D2D_UNEXPECTED() ADD_FAILURE() << "unexpected Direct2D call: " << __func__

// One recorded call of the render target, in the order made.
struct DrawCall {
    // The kind has to stay the first member: the recording methods write DrawCall{DrawCall::Line}
    // and the like, which sets the kind and leaves every other member at its default. A member
    // that the kind doesn't use therefore reads as zero, null, false or empty.
    enum Kind { BeginDraw, Clear, Line, Ellipse, EndDraw, Fill, Text } kind;
    D2D1_POINT_2F point0 = {};  // line start, or the ellipse's centre
    D2D1_POINT_2F point1 = {};  // line end
    float radiusX = 0.0f;
    float radiusY = 0.0f;
    // The pointer as the view passed it, without a reference taken. It can be compared with the
    // entries of FakeRenderTarget::brushes, and stays valid after the view's Release because the
    // target owns the brushes.
    ID2D1Brush* brush = nullptr;
    // Stroke width of a line or an ellipse; it stays 0 for the other kinds.
    float width = 0.0f;
    // Null stands for a plain solid stroke in Direct2D. Only lines and ellipses set it.
    ID2D1StrokeStyle* strokeStyle = nullptr;
    // Set by Clear alone. The colour itself is not recorded, only whether one was passed.
    bool clearColourGiven = false;
    D2D1_RECT_F rect = {};      // the filled rectangle, or the text's box
    // A copy, so it outlives the buffer the view drew from.
    std::wstring text = {};     // the text drawn
    bool formatGiven = false;   // the text came with a text format
};

// A brush that remembers how it was created and counts its references. Release never deletes it,
// since a unique_ptr in the render target owns the memory. A test can therefore read refs after
// the view is done: 0 means that each reference was given back.
class FakeBrush : public ID2D1SolidColorBrush {
public:
    // The colour asked for at creation. It doesn't change later through the interface, as SetColor
    // only reports a failure.
    D2D1_COLOR_F colour = {};
    // True if the view passed brush properties instead of null; their values are not kept.
    bool propertiesGiven = false;
    // Starts at 1 because a COM creation method hands its caller a reference that the caller must
    // release.
    LONG refs = 1;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        // No other interface is offered. The out pointer is set to null first, as COM asks for
        // when an interface is missing. Unlike the unexpected calls, this does not fail the test
        // by itself.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Checked before the count goes down: with refs at 1 the release passes and leaves 0, and
        // a further one finds 0 and fails the test. As the object is not deleted, that further
        // call still works on a live object.
        EXPECT_GT(refs, 0) << "brush released once too often";
        return static_cast<ULONG>(--refs);
    }
    // ID2D1Resource
    void STDMETHODCALLTYPE GetFactory(ID2D1Factory**) const override { FAKE_D2D_UNEXPECTED(); }
    // ID2D1Brush
    void STDMETHODCALLTYPE SetOpacity(FLOAT) override { FAKE_D2D_UNEXPECTED(); }
    // A brush transform or opacity would change what is seen without showing in a DrawCall, so
    // both setters fail the test.
    void STDMETHODCALLTYPE SetTransform(const D2D1_MATRIX_3X2_F*) override { FAKE_D2D_UNEXPECTED(); }
    FLOAT STDMETHODCALLTYPE GetOpacity() const override
    {
        // The failure is only recorded, so the method goes on to return an ordinary value.
        FAKE_D2D_UNEXPECTED();
        return 1.0f;
    }
    void STDMETHODCALLTYPE GetTransform(D2D1_MATRIX_3X2_F*) const override { FAKE_D2D_UNEXPECTED(); }
    // ID2D1SolidColorBrush
    void STDMETHODCALLTYPE SetColor(const D2D1_COLOR_F*) override { FAKE_D2D_UNEXPECTED(); }
#ifdef WIDL_EXPLICIT_AGGREGATE_RETURNS
    // With this macro defined, the mingw-w64 headers declare methods that return a struct with an
    // explicit pointer to the result, which is also what they return. The override must have the
    // same form as the declaration in use, or the class would not compile. The same split comes
    // back for the render target's size and format getters.
    D2D1_COLOR_F* STDMETHODCALLTYPE GetColor(D2D1_COLOR_F* out) const override
    {
        FAKE_D2D_UNEXPECTED();
        *out = colour;
        return out;
    }
#else
    // The form for headers that declare the struct as a plain return value.
    D2D1_COLOR_F STDMETHODCALLTYPE GetColor() const override
    {
        FAKE_D2D_UNEXPECTED();
        return colour;
    }
#endif
};

// A render target that draws nothing: it writes each drawing call to a log and makes fake brushes.
// It accepts the calls in whatever order they come, so a test that cares about drawing between
// BeginDraw and EndDraw has to look at the order in calls.
class FakeRenderTarget : public ID2D1HwndRenderTarget {
public:
    // One log for all kinds, so the order between, say, a Clear and a Line can be read from it.
    // The class never empties it: a second frame is appended to the first.
    std::vector<DrawCall> calls;
    // Holds an entry for each creation attempt, failed ones included, so the index here matches
    // the index in brushResults.
    std::vector<std::unique_ptr<FakeBrush>> brushes;  // in creation order
    // Result of the next brush creations, by creation index on this target;
    // missing entries succeed.
    std::vector<HRESULT> brushResults;
    // Returned by each EndDraw until a test changes it. D2DERR_RECREATE_TARGET, for example, plays
    // the case in which Direct2D wants the target made anew.
    HRESULT endDrawResult = S_OK;
    // Counts the target's own references only; the brushes have counts of their own, and releasing
    // the target does not touch them.
    LONG refs = 1;

    // The recorded calls of one kind, for short assertions.
    std::vector<DrawCall> CallsOf(DrawCall::Kind kind) const
    {
        // Copies in the order recorded. The positions in the full log are lost, so the order
        // between different kinds has to be checked on calls itself.
        std::vector<DrawCall> result;
        for (const DrawCall& call : calls)
            if (call.kind == kind)
                result.push_back(call);
        return result;
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        // As with the brush, a query finds nothing and is not a test failure.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Same check as for the brush: the count must still be above 0 before this release.
        EXPECT_GT(refs, 0) << "render target released once too often";
        return static_cast<ULONG>(--refs);
    }
    // ID2D1Resource
    void STDMETHODCALLTYPE GetFactory(ID2D1Factory**) const override { FAKE_D2D_UNEXPECTED(); }

    // ID2D1RenderTarget: the calls the view makes.
    HRESULT STDMETHODCALLTYPE CreateSolidColorBrush(const D2D1_COLOR_F* colour, const D2D1_BRUSH_PROPERTIES* properties,
                                                    ID2D1SolidColorBrush** brush) override
    {
        // The number of attempts so far is the index of this one. With brushResults = {S_OK,
        // E_FAIL} the first brush is made, the second fails, and the third and later ones succeed
        // because their index is past the end.
        size_t index = brushes.size();
        HRESULT result = index < brushResults.size() ? brushResults[index] : S_OK;
        auto made = std::make_unique<FakeBrush>();
        // The colour is read without a null check, so the view must pass one.
        made->colour = *colour;
        made->propertiesGiven = properties != nullptr;
        // A failed creation gives the view a null pointer and the error code, and its brush starts
        // at 0 references, so a check that all brushes were released holds for it too.
        if (FAILED(result)) {
            made->refs = 0;  // never handed out
            *brush = nullptr;
        } else {
            *brush = made.get();
        }
        // Stored after a failure as well, or the next attempt would get the same index and fail
        // again. Moving the unique_ptr does not move the brush, so the pointer already handed out
        // stays valid, also when the vector grows.
        brushes.push_back(std::move(made));
        return result;
    }
    void STDMETHODCALLTYPE DrawLine(D2D1_POINT_2F point0, D2D1_POINT_2F point1, ID2D1Brush* brush, FLOAT width,
                                    ID2D1StrokeStyle* strokeStyle) override
    {
        // Only the kind is given here; what a line doesn't have, such as radii and text, keeps its
        // default.
        DrawCall call = {DrawCall::Line};
        call.point0 = point0;
        call.point1 = point1;
        call.brush = brush;
        call.width = width;
        call.strokeStyle = strokeStyle;
        calls.push_back(call);
    }
    void STDMETHODCALLTYPE DrawEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush, FLOAT width,
                                       ID2D1StrokeStyle* strokeStyle) override
    {
        DrawCall call = {DrawCall::Ellipse};
        // The centre goes into point0, the member that holds the start of a line, so tests must
        // look at the kind before they read it.
        call.point0 = ellipse->point;
        call.radiusX = ellipse->radiusX;
        call.radiusY = ellipse->radiusY;
        call.brush = brush;
        call.width = width;
        call.strokeStyle = strokeStyle;
        calls.push_back(call);
    }
    void STDMETHODCALLTYPE Clear(const D2D1_COLOR_F* colour) override
    {
        DrawCall call = {DrawCall::Clear};
        // Direct2D allows a null colour here, so the pointer is only tested and never read.
        call.clearColourGiven = colour != nullptr;
        calls.push_back(call);
    }
    void STDMETHODCALLTYPE BeginDraw() override { calls.push_back(DrawCall{DrawCall::BeginDraw}); }
    HRESULT STDMETHODCALLTYPE EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) override
    {
        // The view is expected to ask for no tags. These are EXPECT checks, so the call is still
        // recorded and answered when one fails.
        EXPECT_EQ(tag1, nullptr);
        EXPECT_EQ(tag2, nullptr);
        // Recorded before the result is returned, so a frame with a failing endDrawResult still
        // has its EndDraw in the log.
        calls.push_back(DrawCall{DrawCall::EndDraw});
        return endDrawResult;
    }

    // ID2D1RenderTarget: everything else.
    HRESULT STDMETHODCALLTYPE CreateBitmap(D2D1_SIZE_U, const void*, UINT32, const D2D1_BITMAP_PROPERTIES*,
                                           ID2D1Bitmap**) override
    {
        // The test has failed at this point. The error code makes the caller see a creation that
        // did not work; the other creation methods here answer in the same way.
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromWicBitmap(IWICBitmapSource*, const D2D1_BITMAP_PROPERTIES*,
                                                        ID2D1Bitmap**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateSharedBitmap(REFIID, void*, const D2D1_BITMAP_PROPERTIES*, ID2D1Bitmap**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapBrush(ID2D1Bitmap*, const D2D1_BITMAP_BRUSH_PROPERTIES*,
                                                const D2D1_BRUSH_PROPERTIES*, ID2D1BitmapBrush**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateGradientStopCollection(const D2D1_GRADIENT_STOP*, UINT, D2D1_GAMMA,
                                                           D2D1_EXTEND_MODE, ID2D1GradientStopCollection**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES*,
                                                        const D2D1_BRUSH_PROPERTIES*, ID2D1GradientStopCollection*,
                                                        ID2D1LinearGradientBrush**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateRadialGradientBrush(const D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES*,
                                                        const D2D1_BRUSH_PROPERTIES*, ID2D1GradientStopCollection*,
                                                        ID2D1RadialGradientBrush**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateCompatibleRenderTarget(const D2D1_SIZE_F*, const D2D1_SIZE_U*,
                                                           const D2D1_PIXEL_FORMAT*,
                                                           D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS,
                                                           ID2D1BitmapRenderTarget**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateLayer(const D2D1_SIZE_F*, ID2D1Layer**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateMesh(ID2D1Mesh**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE DrawRectangle(const D2D1_RECT_F*, ID2D1Brush*, FLOAT, ID2D1StrokeStyle*) override
    {
        // Outlines of rectangles are not expected, only filled ones, which FillRectangle records.
        FAKE_D2D_UNEXPECTED();
    }
    void STDMETHODCALLTYPE FillRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush) override
    {
        DrawCall call = {DrawCall::Fill};
        // The rectangle is copied, since the caller's may be a temporary that is gone when the
        // test looks.
        call.rect = *rect;
        call.brush = brush;
        calls.push_back(call);
    }
    void STDMETHODCALLTYPE DrawRoundedRectangle(const D2D1_ROUNDED_RECT*, ID2D1Brush*, FLOAT,
                                                ID2D1StrokeStyle*) override
    {
        FAKE_D2D_UNEXPECTED();
    }
    void STDMETHODCALLTYPE FillRoundedRectangle(const D2D1_ROUNDED_RECT*, ID2D1Brush*) override
    {
        FAKE_D2D_UNEXPECTED();
    }
    // Only outlined ellipses are recorded, through DrawEllipse; a filled one fails the test.
    void STDMETHODCALLTYPE FillEllipse(const D2D1_ELLIPSE*, ID2D1Brush*) override { FAKE_D2D_UNEXPECTED(); }
    void STDMETHODCALLTYPE DrawGeometry(ID2D1Geometry*, ID2D1Brush*, FLOAT, ID2D1StrokeStyle*) override
    {
        FAKE_D2D_UNEXPECTED();
    }
    void STDMETHODCALLTYPE FillGeometry(ID2D1Geometry*, ID2D1Brush*, ID2D1Brush*) override { FAKE_D2D_UNEXPECTED(); }
    void STDMETHODCALLTYPE FillMesh(ID2D1Mesh*, ID2D1Brush*) override { FAKE_D2D_UNEXPECTED(); }
    void STDMETHODCALLTYPE FillOpacityMask(ID2D1Bitmap*, ID2D1Brush*, D2D1_OPACITY_MASK_CONTENT, const D2D1_RECT_F*,
                                           const D2D1_RECT_F*) override
    {
        FAKE_D2D_UNEXPECTED();
    }
    void STDMETHODCALLTYPE DrawBitmap(ID2D1Bitmap*, const D2D1_RECT_F*, FLOAT, D2D1_BITMAP_INTERPOLATION_MODE,
                                      const D2D1_RECT_F*) override
    {
        FAKE_D2D_UNEXPECTED();
    }
    void STDMETHODCALLTYPE DrawText(const WCHAR* text, UINT length, IDWriteTextFormat* format, const D2D1_RECT_F* box,
                                    ID2D1Brush* brush, D2D1_DRAW_TEXT_OPTIONS, DWRITE_MEASURING_MODE) override
    {
        // The text options and the measuring mode are not recorded, so a change of those in the
        // view goes unnoticed by the tests.
        DrawCall call = {DrawCall::Text};
        // The length decides what is copied, not a terminator: Direct2D takes the text as a
        // pointer and a count. A length that is too short or too long thus shows in the recorded
        // text.
        call.text.assign(text, length);
        // Only the presence of a format is noted; the pointer is not followed, so a test can pass
        // one that is not a real DirectWrite object.
        call.formatGiven = format != nullptr;
        // The layout box shares the member that holds a filled rectangle.
        call.rect = *box;
        call.brush = brush;
        calls.push_back(call);
    }
    void STDMETHODCALLTYPE DrawTextLayout(D2D1_POINT_2F, IDWriteTextLayout*, ID2D1Brush*,
                                          D2D1_DRAW_TEXT_OPTIONS) override
    {
        FAKE_D2D_UNEXPECTED();
    }
    void STDMETHODCALLTYPE DrawGlyphRun(D2D1_POINT_2F, CONST DWRITE_GLYPH_RUN*, ID2D1Brush*,
                                        DWRITE_MEASURING_MODE) override
    {
        FAKE_D2D_UNEXPECTED();
    }
    // No transform can be set without failing the test, so the recorded points and rectangles can
    // be compared directly with the expected positions.
    void STDMETHODCALLTYPE SetTransform(const D2D1_MATRIX_3X2_F*) override { FAKE_D2D_UNEXPECTED(); }
    void STDMETHODCALLTYPE GetTransform(D2D1_MATRIX_3X2_F*) const override { FAKE_D2D_UNEXPECTED(); }
    void STDMETHODCALLTYPE SetAntialiasMode(D2D1_ANTIALIAS_MODE) override { FAKE_D2D_UNEXPECTED(); }
    D2D1_ANTIALIAS_MODE STDMETHODCALLTYPE GetAntialiasMode() const override
    {
        FAKE_D2D_UNEXPECTED();
        // An ordinary value of the enum, only there because the method must return one.
        return D2D1_ANTIALIAS_MODE_PER_PRIMITIVE;
    }
    void STDMETHODCALLTYPE SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE) override { FAKE_D2D_UNEXPECTED(); }
    D2D1_TEXT_ANTIALIAS_MODE STDMETHODCALLTYPE GetTextAntialiasMode() const override
    {
        FAKE_D2D_UNEXPECTED();
        return D2D1_TEXT_ANTIALIAS_MODE_DEFAULT;
    }
    void STDMETHODCALLTYPE SetTextRenderingParams(IDWriteRenderingParams*) override { FAKE_D2D_UNEXPECTED(); }
    void STDMETHODCALLTYPE GetTextRenderingParams(IDWriteRenderingParams**) const override { FAKE_D2D_UNEXPECTED(); }
    void STDMETHODCALLTYPE SetTags(D2D1_TAG, D2D1_TAG) override { FAKE_D2D_UNEXPECTED(); }
    void STDMETHODCALLTYPE GetTags(D2D1_TAG*, D2D1_TAG*) const override { FAKE_D2D_UNEXPECTED(); }
    void STDMETHODCALLTYPE PushLayer(const D2D1_LAYER_PARAMETERS*, ID2D1Layer*) override { FAKE_D2D_UNEXPECTED(); }
    void STDMETHODCALLTYPE PopLayer() override { FAKE_D2D_UNEXPECTED(); }
    HRESULT STDMETHODCALLTYPE Flush(D2D1_TAG*, D2D1_TAG*) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE SaveDrawingState(ID2D1DrawingStateBlock*) const override { FAKE_D2D_UNEXPECTED(); }
    void STDMETHODCALLTYPE RestoreDrawingState(ID2D1DrawingStateBlock*) override { FAKE_D2D_UNEXPECTED(); }
    // A clip would hide parts of later drawing without a trace in the log, so setting one counts
    // as unexpected.
    void STDMETHODCALLTYPE PushAxisAlignedClip(const D2D1_RECT_F*, D2D1_ANTIALIAS_MODE) override
    {
        FAKE_D2D_UNEXPECTED();
    }
    void STDMETHODCALLTYPE PopAxisAlignedClip() override { FAKE_D2D_UNEXPECTED(); }
#ifdef WIDL_EXPLICIT_AGGREGATE_RETURNS
    D2D1_PIXEL_FORMAT* STDMETHODCALLTYPE GetPixelFormat(D2D1_PIXEL_FORMAT* out) const override
    {
        // The result is still zeroed after the failure, so the caller does not go on with unset
        // memory.
        FAKE_D2D_UNEXPECTED();
        *out = {};
        return out;
    }
    D2D1_SIZE_F* STDMETHODCALLTYPE GetSize(D2D1_SIZE_F* out) const override
    {
        FAKE_D2D_UNEXPECTED();
        *out = {};
        return out;
    }
    D2D1_SIZE_U* STDMETHODCALLTYPE GetPixelSize(D2D1_SIZE_U* out) const override
    {
        FAKE_D2D_UNEXPECTED();
        *out = {};
        return out;
    }
#else
    D2D1_PIXEL_FORMAT STDMETHODCALLTYPE GetPixelFormat() const override
    {
        FAKE_D2D_UNEXPECTED();
        return {};
    }
    // The view is not expected to ask the target for its size. If it does, the test fails and the
    // size reads as 0 by 0.
    D2D1_SIZE_F STDMETHODCALLTYPE GetSize() const override
    {
        FAKE_D2D_UNEXPECTED();
        return {};
    }
    D2D1_SIZE_U STDMETHODCALLTYPE GetPixelSize() const override
    {
        FAKE_D2D_UNEXPECTED();
        return {};
    }
#endif
    void STDMETHODCALLTYPE SetDpi(FLOAT, FLOAT) override { FAKE_D2D_UNEXPECTED(); }
    void STDMETHODCALLTYPE GetDpi(FLOAT*, FLOAT*) const override { FAKE_D2D_UNEXPECTED(); }
    UINT32 STDMETHODCALLTYPE GetMaximumBitmapSize() const override
    {
        FAKE_D2D_UNEXPECTED();
        return 0;
    }
    BOOL STDMETHODCALLTYPE IsSupported(const D2D1_RENDER_TARGET_PROPERTIES*) const override
    {
        FAKE_D2D_UNEXPECTED();
        return FALSE;
    }

    // ID2D1HwndRenderTarget
    D2D1_WINDOW_STATE STDMETHODCALLTYPE CheckWindowState() override
    {
        FAKE_D2D_UNEXPECTED();
        return D2D1_WINDOW_STATE_NONE;
    }
    HRESULT STDMETHODCALLTYPE Resize(const D2D1_SIZE_U*) override
    {
        // Resizing an existing target is unexpected too, and the error code tells the caller that
        // it did not happen.
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HWND STDMETHODCALLTYPE GetHwnd() const override
    {
        // The window given at creation is not kept here; a test finds it in
        // FakeFactory::lastWindowProperties.
        FAKE_D2D_UNEXPECTED();
        return nullptr;
    }
};

// The start of a test: it sets the wished results here, passes the factory to the view, then reads
// the targets and their logs. The factory owns the targets and through them the brushes, so it
// must live longer than each pointer the view or the test holds to them.
class FakeFactory : public ID2D1Factory {
public:
    // Results of the next target creations, by creation attempt; missing
    // entries succeed.
    std::vector<HRESULT> createResults;
    // Counts failed attempts as well and is the index into createResults. With createResults =
    // {E_FAIL} the first attempt fails and the second succeeds: createAttempts is then 2, while
    // targets has one entry.
    int createAttempts = 0;
    // Copies of what the latest attempt passed, whether it succeeded or not; an earlier attempt's
    // values are overwritten.
    D2D1_RENDER_TARGET_PROPERTIES lastProperties = {};
    D2D1_HWND_RENDER_TARGET_PROPERTIES lastWindowProperties = {};
    std::vector<std::unique_ptr<FakeRenderTarget>> targets;  // every target handed out, in order
    // Applied to every new target (EndDraw result, brush results).
    HRESULT endDrawResult = S_OK;
    // Each target gets its own copy and counts its brushes from 0, so the same failures repeat on
    // every new target. Changing this list or endDrawResult later does not reach targets already
    // made; for those, set the member on the target itself.
    std::vector<HRESULT> brushResults;
    LONG refs = 1;

    // The newest target that was really created, or null before the first success. A failed
    // attempt leaves the answer as it was.
    FakeRenderTarget* LastTarget() const { return targets.empty() ? nullptr : targets.back().get(); }

    HRESULT STDMETHODCALLTYPE CreateHwndRenderTarget(const D2D1_RENDER_TARGET_PROPERTIES* properties,
                                                     const D2D1_HWND_RENDER_TARGET_PROPERTIES* windowProperties,
                                                     ID2D1HwndRenderTarget** target) override
    {
        // The result is looked up with the count before it goes up, so the first attempt reads
        // entry 0.
        HRESULT result = static_cast<size_t>(createAttempts) < createResults.size() ? createResults[createAttempts] : S_OK;
        ++createAttempts;
        // Both property pointers are read without a null check, and before the result is looked
        // at, so they are recorded for a failed attempt too.
        lastProperties = *properties;
        lastWindowProperties = *windowProperties;
        if (FAILED(result)) {
            *target = nullptr;
            // No target is made or stored, so targets holds successes only. This differs from the
            // brushes, where failures take a place as well.
            return result;
        }
        auto made = std::make_unique<FakeRenderTarget>();
        made->endDrawResult = endDrawResult;
        made->brushResults = brushResults;
        *target = made.get();
        // The target itself stays where it is when its unique_ptr is moved, so the pointer handed
        // out above remains valid.
        targets.push_back(std::move(made));
        return result;
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    // Only counts, without the check that the brush and the target make; a test that cares can
    // compare refs.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }

    // ID2D1Factory: everything else.
    HRESULT STDMETHODCALLTYPE ReloadSystemMetrics() override
    {
        // From here on each method fails the test and, where it returns a result, reports
        // E_NOTIMPL.
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE GetDesktopDpi(FLOAT*, FLOAT*) override { FAKE_D2D_UNEXPECTED(); }
    HRESULT STDMETHODCALLTYPE CreateRectangleGeometry(const D2D1_RECT_F*, ID2D1RectangleGeometry**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateRoundedRectangleGeometry(const D2D1_ROUNDED_RECT*,
                                                             ID2D1RoundedRectangleGeometry**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateEllipseGeometry(const D2D1_ELLIPSE*, ID2D1EllipseGeometry**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateGeometryGroup(D2D1_FILL_MODE, ID2D1Geometry**, UINT, ID2D1GeometryGroup**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateTransformedGeometry(ID2D1Geometry*, const D2D1_MATRIX_3X2_F*,
                                                        ID2D1TransformedGeometry**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreatePathGeometry(ID2D1PathGeometry**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES*, const FLOAT*, UINT,
                                                ID2D1StrokeStyle**) override
    {
        // With no stroke style to be had from this factory, a strokeStyle other than null in a
        // DrawCall must come from somewhere else.
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateDrawingStateBlock(const D2D1_DRAWING_STATE_DESCRIPTION*, IDWriteRenderingParams*,
                                                      ID2D1DrawingStateBlock**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateWicBitmapRenderTarget(IWICBitmap*, const D2D1_RENDER_TARGET_PROPERTIES*,
                                                          ID2D1RenderTarget**) override
    {
        // Window targets are the only kind this factory makes; bitmap, DXGI surface and DC targets
        // are all unexpected.
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateDxgiSurfaceRenderTarget(IDXGISurface*, const D2D1_RENDER_TARGET_PROPERTIES*,
                                                            ID2D1RenderTarget**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateDCRenderTarget(const D2D1_RENDER_TARGET_PROPERTIES*, ID2D1DCRenderTarget**) override
    {
        FAKE_D2D_UNEXPECTED();
        return E_NOTIMPL;
    }
};

#undef FAKE_D2D_UNEXPECTED

}  // namespace fake_d2d
