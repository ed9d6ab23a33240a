// master_publish_test.cpp — the published file replaced whole, no temporary left, failures kept apart.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/read_file.h"
#include "master_publish.h"

namespace {

// Publishes into a fresh folder and lists it afterwards, so that a temporary left behind would
// show up beside the published file. names_in() leaves out "." and ".." and returns an empty list
// for a folder it cannot open.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            out.push_back(e->d_name);
    if (d)
        closedir(d);
    return out;
}

TEST(MasterPublish, TheFileIsReplacedWholeAndNoTemporaryStays) {
    char tmpl[] = "/tmp/publish_XXXXXX";
    // mkdtemp writes the chosen name over the X's, so tmpl has to be a writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string path = dir + "/serverlist.json";
    ASSERT_TRUE(master_publish_write(dir.c_str(), "serverlist.json", "[1,2,3]", 7));
    // Shorter than the first text, so leftovers of its seven bytes would show.
    ASSERT_TRUE(master_publish_write(dir.c_str(), "serverlist.json", "[]", 2));
    std::vector<uint8_t> got = test_read_file(path.c_str());
    EXPECT_EQ(std::string(got.begin(), got.end()), "[]");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"serverlist.json"});
    // rmdir removes only an empty folder, so the file goes first.
    unlink(path.c_str());
    rmdir(dir.c_str());
}

TEST(MasterPublish, AFolderThatIsNotThereFailsWithALine) {
    LogCapture log;
    EXPECT_FALSE(master_publish_write("/nonexistent/folder", "serverlist.json", "[]", 2));
    EXPECT_NE(log.text().find("cannot write"), std::string::npos) << log.text();
}

}  // namespace
