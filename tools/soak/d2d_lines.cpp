// dantrel-d2d-lines [CALLS]: draws CALLS lines (default 20000) on a window
// render target as the skeleton view draws its bones (a solid brush, width
// 6, no stroke style; 1000 lines between BeginDraw and EndDraw), and prints
// how much the working set grew per line, e.g.
//
//   line 26.2
//
// Under Wine 8.0 every ID2D1RenderTarget::DrawLine keeps about 26 bytes for
// good, whatever the width (DrawEllipse keeps nothing); the endurance run
// takes this figure off the growth it measures, so that what is left is the
// program's own. Prints "unavailable" and exits 1 when no render target can
// be made.
#include <windows.h>
#include <psapi.h>
#include <d2d1.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kLinesPerFrame = 1000;
constexpr int kWarmUpCalls = 2000;

SIZE_T WorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.WorkingSetSize;
}

void DrawLines(ID2D1HwndRenderTarget* target, ID2D1SolidColorBrush* brush, int calls)
{
    for (int done = 0; done < calls;) {
        target->BeginDraw();
        for (int i = 0; i < kLinesPerFrame && done < calls; ++i, ++done) {
            D2D1_POINT_2F from = {10.0f + static_cast<float>(i % 300), 10.0f};
            D2D1_POINT_2F to = {100.0f, 200.0f};
            target->DrawLine(from, to, brush, 6.0f, nullptr);
        }
        target->EndDraw(nullptr, nullptr);
    }
}

// Bytes the working set grew per line, after a warm-up that fills caches.
double BytesPerLine(ID2D1HwndRenderTarget* target, ID2D1SolidColorBrush* brush, int calls)
{
    DrawLines(target, brush, kWarmUpCalls);
    SIZE_T before = WorkingSet();
    DrawLines(target, brush, calls);
    SIZE_T after = WorkingSet();
    return (static_cast<double>(after) - static_cast<double>(before)) / calls;
}

}  // namespace

int main(int argc, char** argv)
{
    int calls = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (calls <= 0)
        calls = 20000;
    HWND window = CreateWindowExW(0, L"STATIC", L"dantrel-d2d-lines", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                                  300, nullptr, nullptr, nullptr, nullptr);
    ID2D1Factory* factory = nullptr;
    if (window == nullptr || FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory),
                                                      nullptr, reinterpret_cast<void**>(&factory)))) {
        std::printf("unavailable\n");
        return 1;
    }
    D2D1_RENDER_TARGET_PROPERTIES properties = {};
    D2D1_HWND_RENDER_TARGET_PROPERTIES windowProperties = {window, {400, 300}, D2D1_PRESENT_OPTIONS_NONE};
    ID2D1HwndRenderTarget* target = nullptr;
    ID2D1SolidColorBrush* brush = nullptr;
    const D2D1_COLOR_F green = {0.0f, 0.5f, 0.0f, 1.0f};
    int status = 1;
    if (SUCCEEDED(factory->CreateHwndRenderTarget(&properties, &windowProperties, &target)) &&
        SUCCEEDED(target->CreateSolidColorBrush(&green, nullptr, &brush))) {
        std::printf("line %.1f\n", BytesPerLine(target, brush, calls));
        status = 0;
    } else {
        std::printf("unavailable\n");
    }
    if (brush != nullptr)
        brush->Release();
    brush = nullptr;
    if (target != nullptr)
        target->Release();
    target = nullptr;
    factory->Release();
    factory = nullptr;
    DestroyWindow(window);
    return status;
}
