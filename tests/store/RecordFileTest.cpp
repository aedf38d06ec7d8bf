// The platform's record file as the store reads it: records one after another,
// which the platform reads ahead, must be the file's bytes wherever they are
// asked for, and a record the file does not hold in full must fail, never come
// back short or from an earlier read.
#include <gtest/gtest.h>

#include <string>

#include "ConnectionRecord.h"
#include "Fixtures.h"
#include "ReadAhead.h"
#include "StoreFailure.h"
#include "SystemPlatform.h"

namespace {

TEST(RecordFile, EveryReadIsTheFilesBytesAndAShortOneFails) {
  // More than one read-ahead's worth, so that reads cross from one to the next.
  const std::size_t length = vek::ReadAhead::kSize + 3 * vek::kRecordSize + 100;
  std::string content(length, '\0');
  for (std::size_t i = 0; i < length; ++i) content[i] = static_cast<char>((i * 7 + i / 251) % 256);
  vektest::TempFolder folder;
  const auto path = folder.File("registros.dat");
  vektest::WriteBytes(path, content);
  const auto platform = vektest::MakeSystemPlatform();

  struct Read {
    std::uint64_t offset;
    std::size_t size;
  };
  const std::size_t edge = vek::ReadAhead::kSize;
  const Read good[] = {
      {0, vek::kRecordSize},
      {vek::kRecordSize, vek::kRecordSize},
      {0, vek::kRecordSize},  // backwards, into what was read first
      {edge - 10, vek::kRecordSize},  // across the end of the first read-ahead
      {edge + vek::kRecordSize, vek::kRecordSize},
      {5, vek::kRecordSize},  // back before the second
      {length - vek::kRecordSize, vek::kRecordSize},  // the last whole record
      {length, 0},
  };
  const auto file = platform->OpenRecordFile(path.string());
  EXPECT_EQ(file->Length(), length);
  for (const Read& r : good) {
    std::string got(r.size, '\x5A');
    file->ReadAt(r.offset, reinterpret_cast<unsigned char*>(got.data()), r.size);
    EXPECT_EQ(got, content.substr(static_cast<std::size_t>(r.offset), r.size)) << "at " << r.offset;
  }
  const Read beyond[] = {
      {length - 10, vek::kRecordSize},  // only 10 of its bytes are there
      {length, vek::kRecordSize},
      {length + edge, vek::kRecordSize},
      {0, length + 1},
  };
  for (const Read& r : beyond) {
    std::string got(r.size, '\0');
    EXPECT_THROW(file->ReadAt(r.offset, reinterpret_cast<unsigned char*>(got.data()), r.size), vek::StoreFailure)
        << "at " << r.offset << ", " << r.size << " bytes";
  }
  file->Close();
}

}  // namespace
