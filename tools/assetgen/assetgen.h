// assetgen.h — the generators that write each kind of run-time asset into a directory.
#pragma once

#include <string>

// Each writes its files under out_dir (creating the sub-folders it needs) and returns false,
// after printing why, when a file could not be written. All output depends only on the seed.
bool assetgen_models(const std::string& out_dir);
bool assetgen_model_previews(const std::string& preview_dir);
bool assetgen_images(const std::string& out_dir);
bool assetgen_sounds(const std::string& out_dir);
bool assetgen_fonts(const std::string& out_dir);
bool assetgen_maps(const std::string& out_dir, unsigned seed);
// service/: the version file and the news document (with its tile pictures beside it) that a
// local master serves as /qz/version/ and /qz/news/.
bool assetgen_service(const std::string& out_dir);
