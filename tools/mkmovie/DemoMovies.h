// The demo disc's movies, drawn picture by picture and encoded like every
// movie of mkmovie: the legal notice (a card of text), the publisher's and
// the developer's logos (emblems and names of our own drawing), the attract
// movie (pictures the game drew of its demo levels, the README's pictures,
// under captions) and the three biography cards. Each keeps the length the
// boot chain's timing is built on.
#pragma once

#include <string>
#include <vector>

#include "tools/mkmovie/MovieEncoder.h"

namespace tools {

enum class DemoMovieKind { LegalNotice, PublisherLogo, DeveloperLogo, Attract, Biography };

struct DemoMovieEntry {
    const char* file;  // on the disc
    const char* name;  // as the programs name it ("copyrigh", "attract", ...)
    DemoMovieKind kind;
    int pictures;      // at 30 a second
};

// Every movie of the disc, in the boot chain's order, then the biographies.
const std::vector<DemoMovieEntry>& DemoMovieList();
// The demo movie of that name, or null.
const DemoMovieEntry* FindDemoMovie(const std::string& name);

// The README's pictures of the demo levels, as the source tree holds them
// (the attract movie's footage).
const char* DefaultDemoPicturesDir();
// The pictures the attract movie shows, by file name in that folder.
const std::vector<std::string>& AttractPictureFiles();

// Fills `desc` (size, length, one sound track, pictures and sound) for a
// demo movie. False with the reason when a font cannot be read; a picture
// of the attract movie that cannot be read is reported on standard error
// and its slide shows the title card instead.
bool DescribeDemoMovie(const DemoMovieEntry& entry, const std::string& picturesDir, MovieDesc& desc, std::string& error);

} // namespace tools
