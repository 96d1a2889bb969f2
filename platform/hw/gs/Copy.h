// Nearest-texel copies of a 32-bit texture into a 32-bit frame, eight frame
// pixels a step, with whole texel columns read in place of one load per
// texel: the textured sprites that only move texels (the movie's strips,
// 1:1 copies of uploaded pictures).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/hw/gs/Memory.h"

namespace platform::hw::gs::detail {

// What a copied texel becomes: (texel & keep) | fixed | fba, unless its
// alpha (after keep and fixed) fails the alpha test. The failing alphas are
// failLo-failHi when they form one run (failLo 256: none), else failLo is -1
// and fail32 holds each alpha's outcome (non-zero: fails).
struct CopyColour {
    std::uint32_t keep = 0xFFFFFFFFu, fixed = 0, fba = 0;
    const std::int32_t* fail32 = nullptr;
    int failLo = 256, failHi = 256;
    // Texels pass as they are: no channel kept from them or fixed.
    bool AsIs() const { return keep == 0xFFFFFFFFu && fixed == 0 && fba == 0; }
};

// Which texels the eight-pixel groups of a sprite row take, worked out once
// a sprite from its texel columns (the same for every row). A group is eight
// frame pixels from a multiple of 8; it is planned when all its texels lie in
// one 8-texel column group of the texture and the next (any order, repeats
// allowed). Both layouts must keep eight pixels of a row as four pairs 16
// bytes apart (Layout::pairs32).
class CopyPlan {
public:
    // texColPart: the texture layout's column parts; texCols: the wrapped
    // texel column of each of the n pixels from px0.
    void Make(const std::uint32_t* texColPart, const int* texCols, int px0, std::size_t n);
    // Whether pixel i (counted from px0) starts a planned group.
    bool Starts(std::size_t i) const {
        return i >= first_ && ((i - first_) & 7) == 0 && i + 8 <= n_ && ok_[(i - first_) >> 3];
    }
    // The pixels from i up to the next planned group's start (or the row's end).
    std::size_t UntilNext(std::size_t i) const;
    // Copies planned groups of row texRow (the texture's row address part)
    // into frame row fc from pixel i (Starts(i)) up to pixel `to` while they
    // are planned and no pixel fails the alpha test; returns the pixels
    // copied.
    std::size_t CopyRow(std::uint8_t* m, std::uint32_t texRow, const RowCursor& fc, std::size_t i, std::size_t to,
                        const CopyColour& c) const;

    // The same for two rows at once: texture rows texRowA and texRowB into
    // frame row fc and the row after it, which must share fc's column pairs
    // (8 bytes on in each). Each group's column is written whole; stops
    // before a group where a pixel of either row fails the alpha test.
    // Returns the pixels copied in each row.
    std::size_t CopyRowPair(std::uint8_t* m, std::uint32_t texRowA, std::uint32_t texRowB, const RowCursor& fc,
                            std::size_t i, const CopyColour& c) const;

    // Whole rows of frame row pairs in one loop: rows y and y + 1 for y =
    // y0, y0 + 2, ... (`pairs` pairs) of the frame in layout L at base bp,
    // width bw, from texture rows texRows[0], texRows[1], ... (one a frame
    // row). Only where every group of a row is planned (else nothing is
    // copied). Stops before a pair whose rows do not share their column
    // pairs or where a pixel fails the alpha test (that pair may be partly
    // written: it is to be copied again another way). Returns the pairs
    // copied.
    std::size_t CopyRowPairs(std::uint8_t* m, const std::uint32_t* texRows, const Layout& L, std::uint32_t bp,
                             std::uint32_t bw, int y0, std::size_t pairs, const CopyColour& c) const;

private:
    // CopyRowPair's and CopyRowPairs' loops; kAsIs: the colour leaves
    // texels as they are.
    template <bool kAsIs>
    [[gnu::target("avx2")]] std::size_t RowPair(std::uint8_t* m, std::uint32_t texRowA, std::uint32_t texRowB,
                                                const RowCursor& fc, std::size_t i, const CopyColour& c) const;
    template <bool kAsIs>
    [[gnu::target("avx2")]] std::size_t RowPairs(std::uint8_t* m, const std::uint32_t* texRows, const Layout& L,
                                                 std::uint32_t bp, std::uint32_t bw, int y0, std::size_t pairs,
                                                 const CopyColour& c) const;

    struct Group {
        std::uint32_t srcA = 0, srcB = 0;  // column parts of the two texel groups
        std::int32_t lane[8] = {}, hi[8] = {}; // each pixel's lane and group (-1: the second)
        bool two = false;
    };
    int px0_ = 0;
    std::size_t first_ = 0, n_ = 0;
    bool whole_ = false; // every pixel of a row in a planned group
    std::vector<Group> groups_;
    std::vector<std::uint8_t> ok_;
    std::vector<std::uint32_t> next_; // the first planned group at or after each
};

} // namespace platform::hw::gs::detail
