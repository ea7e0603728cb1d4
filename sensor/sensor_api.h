// The binary interface of the first-generation sensor runtime
// (Kinect10.dll), declared by the program itself: two exports reached by
// ordinal and one COM interface, laid out as a C virtual table so that the
// slot of every method can be checked at compile time.
//
// Shared by the program (sensor session) and the stand-in library.
#pragma once

#include <windows.h>

#include <cstddef>

#include "sensor/skeleton.h"

struct SensorInterface;

typedef HRESULT(__stdcall* SensorUnusedMethod)(SensorInterface* self);

// Slots 0..26. Unused slots hold placeholders so that the layout holds.
struct SensorInterfaceVtbl {
    HRESULT(__stdcall* QueryInterface)(SensorInterface* self, REFIID iid, void** object);  // 0
    ULONG(__stdcall* AddRef)(SensorInterface* self);                                       // 1
    ULONG(__stdcall* Release)(SensorInterface* self);                                      // 2
    HRESULT(__stdcall* Initialize)(SensorInterface* self, DWORD flags);                    // 3
    void(__stdcall* Shutdown)(SensorInterface* self);                                      // 4
    SensorUnusedMethod unused5to15[11];                                                    // 5..15
    HRESULT(__stdcall* EnableSkeletonTracking)(SensorInterface* self, HANDLE nextFrameEvent, DWORD flags);  // 16
    SensorUnusedMethod unused17to18[2];                                                    // 17..18
    HRESULT(__stdcall* GetNextSkeletonFrame)(SensorInterface* self, DWORD waitMilliseconds, SkeletonFrame* frame);  // 19
    HRESULT(__stdcall* SmoothSkeletonFrame)(SensorInterface* self, SkeletonFrame* frame, const void* parameters);  // 20
    SensorUnusedMethod unused21to25[5];                                                    // 21..25
    HRESULT(__stdcall* Status)(SensorInterface* self);                                     // 26
};

struct SensorInterface {
    const SensorInterfaceVtbl* vtbl;
};

#define SENSOR_SLOT(member, slot) \
    static_assert(offsetof(SensorInterfaceVtbl, member) == (slot) * sizeof(void*), #member " slot")
SENSOR_SLOT(QueryInterface, 0);
SENSOR_SLOT(AddRef, 1);
SENSOR_SLOT(Release, 2);
SENSOR_SLOT(Initialize, 3);
SENSOR_SLOT(Shutdown, 4);
SENSOR_SLOT(EnableSkeletonTracking, 16);
SENSOR_SLOT(GetNextSkeletonFrame, 19);
SENSOR_SLOT(SmoothSkeletonFrame, 20);
SENSOR_SLOT(Status, 26);
#undef SENSOR_SLOT
static_assert(sizeof(SensorInterfaceVtbl) == 27 * sizeof(void*), "sensor interface has 27 slots");

// Exports of Kinect10.dll, by ordinal.
constexpr WORD kSensorCountOrdinal = 5;
constexpr WORD kSensorCreateOrdinal = 6;
typedef HRESULT(__stdcall* SensorCountFunction)(int* count);
typedef HRESULT(__stdcall* SensorCreateFunction)(int index, SensorInterface** sensor);

// Flags of the calls the program makes.
constexpr DWORD kInitializeSkeletonOnly = 8;
constexpr DWORD kTrackingStanding = 0;
constexpr DWORD kTrackingSeated = 4;
