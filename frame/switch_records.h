// The records every switch gauge declares alike: a background showing the
// switch at rest, an overlay showing it moved (hidden from load), and one
// live mouse area over the whole 56 by 94 picture.
#pragma once

#include <array>

#include "frame/records.h"

namespace frame {

constexpr std::int32_t kSwitchWidth = 56;
constexpr std::int32_t kSwitchHeight = 94;
constexpr std::int32_t kSwitchCursor = 5;
constexpr std::uint32_t kSwitchEvents = 0x20000000;

// Bits 0-2 of the image flags, and the overlay's word at +112.
constexpr std::uint32_t kSwitchBackgroundFlags = 1;
constexpr std::uint32_t kSwitchOverlayFlags = 3;
constexpr std::uint32_t kSwitchOverlayWord = 2;
static_assert((kSwitchBackgroundFlags & ~kImageFlagsFixedBits) == 0 && (kSwitchOverlayFlags & ~kImageFlagsFixedBits) == 0);

constexpr OverlayElement SwitchOverlay(GaugeHeader* header) {
    return {
        {kElementOverlay, kOverlayBitmap, {}, header, 0, nullptr, nullptr, kOverlayHidden | kSwitchOverlayFlags, {}},
        {0, nullptr, 0, 0.0, 0.0},
        {},
        kSwitchOverlayWord,
        {},
    };
}

constexpr BackgroundElement SwitchBackground(GaugeHeader* header, ElementHeader* const* children) {
    return {
        {kElementBackground, kBackgroundBitmap, {}, header, 0, children, nullptr, kSwitchBackgroundFlags, {}},
        nullptr,
        {},
    };
}

// The live area between its brackets, then the end of the list.
constexpr std::array<MouseArea, 4> SwitchMouseAreas(MouseRoutine click) {
    return {{
        {kMouseOpen, 0, 0, 0, 0, kNoCursor, 0, 0, 0, nullptr, 0},
        {kMouseArea, 0, 0, kSwitchWidth, kSwitchHeight, kSwitchCursor, 0, kSwitchEvents, 0, click, 0},
        {kMouseClose, 0, 0, 0, 0, kNoCursor, 0, 0, 0, nullptr, 0},
        {kMouseEnd, 0, 0, 0, 0, kNoCursor, 0, 0, 0, nullptr, 0},
    }};
}

}  // namespace frame
