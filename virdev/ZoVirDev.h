#pragma once

// The exported functions of the device module ZoVirDev.so: plain C functions
// over the one shared 320 x 240 camera frame and its overlay layer. Any
// process may load the module; all of them see the same frame.
//
// Waits for the two cross-process mutexes give up after 1,000 ms, and the
// guarded step is then skipped without a report (ZoVirDev_SetLayerRect alone
// reports the wait status). A process that died holding a mutex does not
// block the others: the next waiter takes the mutex over and carries on.
//
// The variable ZOVIRDEV_NAMESPACE, when set as the module loads, prefixes the
// names of the shared area and the mutexes, so separate groups of processes
// (tests running side by side) do not meet.

#include <cstdint>

#include "picture/ImageContext.h"

#define ZOVIRDEV_EXPORT extern "C" __attribute__((visibility("default")))

// 320 and 240.
ZOVIRDEV_EXPORT int32_t ZoVirDev_GetBufferWidth();
ZOVIRDEV_EXPORT int32_t ZoVirDev_GetBufferHeight();

// Whether the layer is drawn, and its opacity (255 draws it without fading).
ZOVIRDEV_EXPORT uint8_t ZoVirDev_GetLayerEnable();
ZOVIRDEV_EXPORT uint8_t ZoVirDev_GetLayerOpacity();
ZOVIRDEV_EXPORT void ZoVirDev_EnableLayer(uint8_t enable);
ZOVIRDEV_EXPORT void ZoVirDev_SetLayerOpacity(uint8_t opacity);

// The layer rectangle as left, top, right, bottom (inclusive). SetLayerRect
// clamps each value to the frame (left 0..318, top 0..238, right 0..319,
// bottom 0..239) without ordering them: a rectangle without positive width or
// height is stored, and the layer is then not drawn. It returns 0x102 when the
// layer mutex was not obtained in time, else the release result (1).
ZOVIRDEV_EXPORT void ZoVirDev_GetLayerRect(int32_t* rect);
ZOVIRDEV_EXPORT uint32_t ZoVirDev_SetLayerRect(const int32_t* rect);

// Stretches or shrinks `source` onto the frame (nearest neighbour), upside
// down when `flip` is non-zero. Only a format 1 picture reaches the frame;
// another format leaves it as it was. The picture stays the caller's.
ZOVIRDEV_EXPORT void ZoVirDev_UpdateImage(zo::ImageContext* source, uint8_t flip);

// Scales `source`, in any format, into the layer rectangle's size and makes
// its format the layer's. The layer is drawn only in formats 0 and 1.
ZOVIRDEV_EXPORT void ZoVirDev_UpdateLayer(zo::ImageContext* source, uint8_t flip);

// Copies the frame, blends the layer over it when it is enabled and
// `withLayer` is non-zero, and scales the result to the width and height of
// `target`, upside down when `flip` is non-zero. Borrowed pixels (storage 2)
// are filled in place when they are in format 1 and left alone otherwise; a
// record that owns its pixels is remade in format 1 if needed. When another
// process holds the frame for more than a second, the previous picture is
// delivered again.
ZOVIRDEV_EXPORT void ZoVirDev_FillImageContext(zo::ImageContext* target, uint8_t flip,
                                               uint8_t withLayer);
