// fonts.cpp — copies the two HUD fonts from freely licensed Debian font packages.
#include <cstdio>
#include <vector>

#include "assetgen.h"
#include "out_dir.h"

namespace {

// Installs two system fonts under new names in the output directory. A table pairs each target
// with its source file and the Debian package to name when that source cannot be read.
// assetgen_fonts reads a source whole and checks its signature before it opens the target, so a
// missing or foreign source leaves an existing copy untouched. A failed font is reported and
// remembered while the loop goes on to the next.
struct FontSource {
    const char* target;
    const char* source;
    const char* package;
};

// Bold monospaced faces: they keep their strokes at the 8 px end of the HUD's text sizes.
const FontSource kFonts[] = {
    {"fonts/Fixedsys.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
     "fonts-dejavu-core"},
    {"fonts/Terminal.ttf", "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf",
     "fonts-liberation2"},
};

// Appends to bytes without clearing it, so the caller passes an empty vector. An empty file still
// returns true; after a read error, partial data stays in bytes.
bool read_file(const char* path, std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// TrueType outlines start with version 1.0; "true" is the older Apple tag.
bool is_truetype(const std::vector<unsigned char>& b) {
    return b.size() >= 12 && ((b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0) ||
                              (b[0] == 't' && b[1] == 'r' && b[2] == 'u' && b[3] == 'e'));
}

}  // namespace

bool assetgen_fonts(const std::string& out_dir) {
    if (!out_dir_create(out_dir + "/fonts"))
        return false;
    bool ok = true;
    for (const FontSource& font : kFonts) {
        std::vector<unsigned char> bytes;
        if (!read_file(font.source, bytes)) {
            std::fprintf(stderr,
                         "assetgen: the font %s is missing; install the Debian package %s "
                         "(scripts/install-deps) to make %s\n",
                         font.source, font.package, font.target);
            ok = false;
            continue;
        }
        if (!is_truetype(bytes)) {
            std::fprintf(stderr, "assetgen: %s is not a TrueType font\n", font.source);
            ok = false;
            continue;
        }
        std::string path = out_dir + "/" + font.target;
        FILE* f = std::fopen(path.c_str(), "wb");
        // Buffered data may reach the disk only at fclose, so success needs both the full count
        // here and a close without error.
        bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f)
            written = (std::fclose(f) == 0) && written;
        if (!written) {
            std::fprintf(stderr, "assetgen: could not write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}
