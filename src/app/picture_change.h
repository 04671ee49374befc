#pragma once

#include <vector>

// A picture control that is to show another bitmap. The logic classes hand
// out only these changes, so the window never reloads a picture that already
// shows the right bitmap.
struct PictureChange
{
    int controlId = 0;
    int bitmapId = 0;

    bool operator==(const PictureChange &) const = default;
};

using PictureChanges = std::vector<PictureChange>;
