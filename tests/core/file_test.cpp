// file_test.cpp — whole-file loading: the zero terminator, the empty file, the fatal paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/file.h"

namespace {

// Loads real files back and compares them byte for byte: the helper writes exact contents to a
// temporary path, a test loads that path, then frees the buffer and removes the file itself. The
// process id in the name keeps tests running as parallel processes off each other's files. The
// failure cases separate file_try_load, which returns null, from file_load, which ends the
// process.
std::string write_temp(const char* name, const std::string& bytes) {
    std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

TEST(FileLoad, EmptyFileGivesOneZeroByte) {
    std::string path = write_temp("delvora_empty.bin", "");
    // Starts nonzero so that the check for 0 proves file_load wrote the size.
    size_t size = 99;
    char* data = file_load(path.c_str(), &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data[0], 0);
    std::free(data);
    std::remove(path.c_str());
}

TEST(FileLoad, BinaryContentComesBackWithATerminator) {
    // The explicit length 6 keeps the bytes behind the embedded zero; built from the literal
    // alone, the string would end after "a".
    const std::string bytes("a\0b\r\n\xff", 6);
    std::string path = write_temp("delvora_bytes.bin", bytes);
    size_t size = 0;
    char* data = file_load(path.c_str(), &size);
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(std::string(data, size), bytes);
    EXPECT_EQ(data[size], 0);
    std::free(data);
    std::remove(path.c_str());
}

TEST(FileLoad, UnreadablePathsAreNullForTryLoad) {
    EXPECT_EQ(file_try_load("no/such/file.ini"), nullptr);
    // A directory opens on Linux and seeks to a huge end; it must not be taken for a file.
    EXPECT_EQ(file_try_load(::testing::TempDir().c_str()), nullptr);
}

TEST(FileLoadDeathTest, MissingFileIsFatal) {
    EXPECT_EXIT(file_load("no/such/file.ini"), ::testing::ExitedWithCode(1),
                "FATAL file:[0-9]+: ERROR: failed to open 'no/such/file.ini', exiting");
    EXPECT_EXIT(file_load(::testing::TempDir().c_str()), ::testing::ExitedWithCode(1), "ERROR: failed to open");
}

}  // namespace
