/*
 * Checks the recorder that turns packets into JSON lines, holds them in a buffer and appends them
 * to a file. Lines go out when a second has passed, on an explicit flush, when the buffer fills or
 * when the recorder is released. Times are passed in as plain numbers, so no case has to sleep.
 * The failure cases swap in a write function with limited room, or use a device that is always
 * full, to show that lines stay whole and in order.
 */
#include "tq/capture/recording.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cerrno>

#include <unistd.h>

namespace tq::capture {
namespace {

namespace fs = std::filesystem;

// Everything but time and payload is fixed, so two packets with the same payload and equally long
// times give lines of equal length.
CapturedPacket packet(std::uint64_t at, std::vector<std::uint8_t> payload = {0x01, 0xAB}) {
    return CapturedPacket{"10.0.0.2:51000>192.0.2.7:5056", std::move(payload), at, 5056, Direction::in};
}

// A file that cannot be opened also reads as empty text, so an empty result does not prove that
// the file exists.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every test gets an empty directory and loses it afterwards. The process id in the name keeps
// test programs running at the same time apart.
class RecordingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tq-recording-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "session.jsonl").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string path_;
};

TEST(RecordLine, MembersInOrderWithoutBlanks) {
    EXPECT_EQ(
        record_line(packet(1234)),
        R"({"at":1234,"direction":"in","port":5056,"connection":"10.0.0.2:51000>192.0.2.7:5056","hex":"01ab"})");
    CapturedPacket out = packet(1, {});
    out.direction = Direction::out;
    EXPECT_EQ(
        record_line(out),
        R"({"at":1,"direction":"out","port":5056,"connection":"10.0.0.2:51000>192.0.2.7:5056","hex":""})");
}

TEST_F(RecordingTest, FlushesAfterASecondOrAtATimeout) {
    // Opening at 10'000 starts the interval. The records at 10'400 and 10'800 fall within it;
    // 11'000 is exactly one second later and is enough to flush.
    auto recorder = Recorder::open(path_, 10'000);
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(recorder->record(packet(10'400), 10'400));
    ASSERT_TRUE(recorder->record(packet(10'800), 10'800));
    EXPECT_EQ(read_all(path_), "") << "less than a second since the last flush";
    ASSERT_TRUE(recorder->record(packet(11'000), 11'000));
    EXPECT_EQ(recorder->buffered(), 0u);
    std::string flushed = read_all(path_);
    // The record that triggers the flush is written along with the two that waited.
    EXPECT_EQ(std::count(flushed.begin(), flushed.end(), '\n'), 3);

    // A clock that steps back never counts as a second passed; the read time-out flush writes it.
    ASSERT_TRUE(recorder->record(packet(5'000), 5'000));
    EXPECT_GT(recorder->buffered(), 0u);
    ASSERT_TRUE(recorder->flush(5'100));
    std::string content = read_all(path_);
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 4);
}

TEST_F(RecordingTest, ANewRecordingIsTheUsersAloneWhateverTheUmask) {
    // With no umask to remove bits, 0600 can only come from the mode the file is created with. The
    // old value returns before any assertion can leave the test, because the umask belongs to the
    // whole process.
    const mode_t saved = ::umask(0);
    auto recorder = open_recording(path_);
    ::umask(saved);
    ASSERT_TRUE(recorder);
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms(0600));
}

TEST_F(RecordingTest, AppendsToAnExistingFileAndWritesOutOnRelease) {
    { std::ofstream(path_) << "earlier\n"; }
    {
        // Nothing flushes here: the time stays at 0 and one line is far from filling the buffer,
        // so the line reaches the file when the recorder goes out of scope.
        auto recorder = open_recording(path_);
        ASSERT_TRUE(recorder);
        ASSERT_TRUE(recorder->record(packet(1), 0));
    }
    std::string content = read_all(path_);
    EXPECT_EQ(content.rfind("earlier\n{\"at\":1,", 0), 0u);
    EXPECT_EQ(content.back(), '\n');
}

TEST_F(RecordingTest, LargeBurstsGoOutThroughTheBufferInOrder) {
    auto recorder = Recorder::open(path_, 0);
    ASSERT_TRUE(recorder);
    // Each payload becomes 200 hex digits, so 500 lines exceed 100'000 bytes. The time never
    // moves, which leaves a full buffer as the reason to write.
    for (std::uint64_t i = 0; i < 500; ++i)
        ASSERT_TRUE(recorder->record(packet(i, std::vector<std::uint8_t>(100, 7)), 0));
    EXPECT_LT(recorder->buffered(), Recorder::buffer_size);
    ASSERT_TRUE(recorder->flush(0));
    std::istringstream lines(read_all(path_));
    std::string line;
    std::uint64_t expected = 0;
    while (std::getline(lines, line))
        EXPECT_EQ(line.rfind("{\"at\":" + std::to_string(expected++) + ",", 0), 0u);
    // Guards the loop above, which would also pass on an empty file or one that lost its last
    // lines.
    EXPECT_EQ(expected, 500u);
}

TEST_F(RecordingTest, FailuresCarryTheirCode) {
    auto missing = open_recording((dir_ / "gone" / "x.jsonl").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, CaptureFailure::recording);
    // Only the beginning is compared, since the rest is the system's own text.
    EXPECT_EQ(missing.error().message.rfind(
                  "Cannot open recording " + (dir_ / "gone" / "x.jsonl").string() + ": ", 0),
              0u);
    EXPECT_EQ(recording_stopped_error("No space left on device"),
              (CaptureError{CaptureFailure::recording, "Recording stopped: No space left on device"}));
}

// A disk with `disk_room` bytes left: a write takes what fits, and the next one fails as a full disk does.
std::size_t disk_room = 0;
// Stands in for the system's write and keeps its contract: a short count when only part fits, -1
// with errno when nothing does. The room left is a global because a plain function has nowhere
// else to keep it.
ssize_t write_until_full(int fd, const void* data, std::size_t size) {
    if (disk_room == 0) {
        errno = ENOSPC;
        return -1;
    }
    const std::size_t n = std::min(size, disk_room);
    disk_room -= n;
    return ::write(fd, data, n);
}

TEST_F(RecordingTest, AFullDiskLeavesWholeLinesAndTheRestWaits) {
    { std::ofstream(path_) << "earlier\n"; }
    auto recorder = Recorder::open(path_, 0, write_until_full);
    ASSERT_TRUE(recorder);
    // Times 1 to 3 have one digit each, so this length holds for all three lines.
    const std::string line = record_line(packet(1)) + "\n";
    for (std::uint64_t at = 1; at <= 3; ++at)
        ASSERT_TRUE(recorder->record(packet(at), 0));
    // Room for a line and a half: the half line written is taken back off.
    disk_room = line.size() + line.size() / 2;
    // The first write takes one and a half lines, and the next one fails with ENOSPC.
    auto flushed = recorder->flush(0);
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error(), "No space left on device");
    EXPECT_EQ(read_all(path_), "earlier\n" + line);
    // The second line waits in full, not just its unwritten half, together with the third. Keeping
    // only the half would leave a broken line after the cut.
    EXPECT_EQ(recorder->buffered(), 2 * line.size());
    // Nothing written: the file stays as it was.
    disk_room = 0;
    EXPECT_FALSE(recorder->flush(0));
    EXPECT_EQ(read_all(path_), "earlier\n" + line);
    // Room again: the lines that waited follow, whole and in order.
    disk_room = 1 << 20;
    ASSERT_TRUE(recorder->flush(0));
    EXPECT_EQ(read_all(path_),
              "earlier\n" + line + record_line(packet(2)) + "\n" + record_line(packet(3)) + "\n");
}

TEST(RecordingFull, AWriteErrorIsReported) {
    // Linux offers this device for such tests: it opens normally, but every write fails with
    // ENOSPC.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    auto recorder = Recorder::open("/dev/full", 0);
    ASSERT_TRUE(recorder);
    // Succeeds because the line is only buffered; the error appears at the flush.
    ASSERT_TRUE(recorder->record(packet(1), 0));
    auto flushed = recorder->flush(1);
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error(), "No space left on device");
}

}  // namespace
}  // namespace tq::capture
