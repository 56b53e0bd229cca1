// Which images of an icon (or cursor) file become the window's large and
// small icon, and the size the window system is asked to make them.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

struct IconImageRef {
    ByteSpan bytes;    // the image as stored: a DIB (XOR bitmap + AND mask) or a PNG
    int width = 0;     // from the image's own header, not the directory entry
    int height = 0;    // half the DIB header height, which counts XOR and AND rows
    int bitCount = 0;  // 32 for a PNG image
};

struct IconChoice {
    bool valid = false;
    IconImageRef large, small;
};

// The large icon is the first directory entry of at least 16 colours and
// width 32, the small one the first such entry of width 16; without one,
// the last entry. (The colour count is 0 for 256 colours and more, so such
// images are only taken as the last entry.) Invalid when the bytes are not
// an icon or cursor file, or a chosen image lies outside them or is too
// short for its own header (DIB info header or PNG header chunk).
IconChoice ChooseIconImages(ByteSpan iconFile);

// The same for the icon sizes of a display scale (32 and 16 pixels at
// 96 DPI, where it is ChooseIconImages). At other sizes each icon is the
// first image of exactly its size, else the smallest larger one (the window
// system makes it smaller, which keeps it sharp), else the largest; a
// directory width byte of 0 counts 256.
IconChoice ChooseIconImagesForSizes(ByteSpan iconFile, int largeSize, int smallSize);

}  // namespace zipsetup
