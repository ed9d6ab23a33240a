// main.cpp — command line of the asset generator.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assetgen.h"

namespace {

void usage() {
    std::printf("usage: assetgen [--out DIR] [--seed N] [--preview DIR]\n"
                "  --out DIR      write the run-time directory (default build/run)\n"
                "  --seed N       seed of the generated maps (default 1)\n"
                "  --preview DIR  write a PNG picture of every model instead\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = "build/run";
    std::string preview;
    unsigned seed = 1;
    for (int i = 1; i < argc; i++) {
        // A flag given last, with no value after it, fails the bounds test in each branch and ends
        // in the usage text with exit code 2.
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            out = argv[++i];
        } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
            // Text that does not start with a number parses as 0, so "--seed abc" runs with seed
            // 0.
            seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else if (!std::strcmp(argv[i], "--preview") && i + 1 < argc) {
            preview = argv[++i];
        } else {
            usage();
            return !std::strcmp(argv[i], "--help") ? 0 : 2;
        }
    }
    // Checked only after the whole command line is parsed, so --preview wins wherever it stands,
    // and --out and --seed then have no effect.
    if (!preview.empty())
        return assetgen_model_previews(preview) ? 0 : 1;

    bool ok = assetgen_models(out);
    // The call stands left of && so that it still runs after an earlier step failed; one failure
    // is enough for exit code 1.
    ok = assetgen_images(out) && ok;
    ok = assetgen_sounds(out) && ok;
    ok = assetgen_fonts(out) && ok;
    ok = assetgen_maps(out, seed) && ok;
    ok = assetgen_service(out) && ok;
    return ok ? 0 : 1;
}
