// x-screen-shot DISPLAY FILE.png: the screen of an X server as PNG, to look at what a test sees.
#include "tests/desktop/XServer.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: x-screen-shot DISPLAY FILE.png\n");
        return 2;
    }
    platform::Bitmap picture = vantro::test::CaptureScreen(argv[1]);
    return picture.width > 0 && platform::WritePng(picture, argv[2]) ? 0 : 1;
}
