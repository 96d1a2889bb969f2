// The README's pictures (doc/pictures/NAME.png) are snapshots the tests
// also take: tools/pictures.sh writes each one's run halved and cut to 5
// bits a channel (pngshrink), and the test that takes the same snapshot
// compares the committed picture with it, pixel for pixel. A picture that
// no longer matches what the game draws fails the test, which writes the
// picture the game draws now under the test folder ("readme-pictures") to
// show what moved; tools/pictures.sh rewrites them all.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/BootSnapshot.h"
#include "tools/pngshrink/PictureShrink.h"

inline std::string ReadmePicturePath(const std::string& name) {
    return std::string(BRONDELS_SOURCE_DIR) + "/doc/pictures/" + name + ".png";
}

inline void ExpectReadmePicture(const BootPicture& shot, const std::string& name) {
    SCOPED_TRACE("README picture " + name);
    ASSERT_GT(shot.width, 0) << "no snapshot to compare";
    const std::vector<std::uint8_t> now =
        tools::ShrinkPicture(shot.rgba.data(), unsigned(shot.width), unsigned(shot.height), 4, 2, 5);
    const unsigned w = unsigned(shot.width) / 2, h = unsigned(shot.height) / 2;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> committed;
    const std::string path = ReadmePicturePath(name);
    if (png_image_begin_read_from_file(&img, path.c_str())) {
        img.format = PNG_FORMAT_RGB;
        committed.resize(PNG_IMAGE_SIZE(img));
        if (!png_image_finish_read(&img, nullptr, committed.data(), 0, nullptr) || img.width != w || img.height != h)
            committed.clear();
    }
    std::size_t differ = 0;
    if (committed.size() == now.size())
        for (std::size_t i = 0; i < now.size(); i += 3)
            differ += now[i] != committed[i] || now[i + 1] != committed[i + 1] || now[i + 2] != committed[i + 2];
    if (!committed.empty() && differ == 0) return;
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/readme-pictures";
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/" + name + ".png";
    png_image o{};
    o.version = PNG_IMAGE_VERSION;
    o.width = w;
    o.height = h;
    o.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&o, out.c_str(), 0, now.data(), 0, nullptr);
    ADD_FAILURE() << path << (committed.empty() ? " is missing or not " + std::to_string(w) + "x" + std::to_string(h)
                                                 : " differs from what the game draws now in " + std::to_string(differ) +
                                                       " of " + std::to_string(w * h) + " pixels")
                  << "; the picture drawn now is " << out << " (tools/pictures.sh rewrites the README's pictures)";
}
