/*
 * Sends records through a real pipe and reads them back, then checks the decoders on bad payloads
 * and the paths used when granting capture rights. A record is a header with a kind and a length,
 * followed by a payload that read_frame or read_open_failed decodes further. The reader reports a
 * record, a timeout, a malformed header or the end of the stream, and the pipe cases provoke each
 * of these.
 */
#include "tq/capture/helper_records.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "tq/capture/capture_helper.hpp"

namespace tq::capture::helper {
namespace {

// Owns both descriptors: ends[0] is for reading, ends[1] for writing. The destructor closes
// whichever is still open.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe() {
        for (int fd : ends)
            if (fd >= 0) ::close(fd);
    }
    void close_writer() {
        ::close(ends[1]);
        // Marks the end as closed, so the destructor does not close a descriptor number that may
        // since belong to something else.
        ends[1] = -1;
    }
    int ends[2] = {-1, -1};
};

std::string text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(HelperRecords, ReadBackInOrderAcrossPartialWritesThenTheEnd) {
    Pipe pipe;
    // With its time and header the record exceeds the 65536 bytes a Linux pipe holds by default,
    // so the write cannot finish until the reader drains it. That is why the writer needs its own
    // thread.
    std::vector<std::uint8_t> frame(65535, 0x5a);
    // A last byte unlike the rest reveals a tail that was lost or misplaced.
    frame.back() = 0xa5;
    const std::uint64_t captured_at = 1'797'000'000'123;
    std::thread writer([&] {
        EXPECT_TRUE(write_frame(pipe.ends[1], Frame{frame, captured_at}));
        EXPECT_TRUE(write_text_record(pipe.ends[1], RecordKind::read_error, "The interface went down"));
        EXPECT_TRUE(
            write_open_failed(pipe.ends[1], {CaptureFailure::permission, "socket: Operation not permitted"}));
        // The reader sees the end of the stream only once the write end is closed.
        pipe.close_writer();
    });
    RecordReader reader(pipe.ends[0]);
    RecordReader::Record record;
    std::string error;
    ASSERT_EQ(reader.next(record, 5000, error), RecordReader::Status::record);
    EXPECT_EQ(record.kind, RecordKind::frame);
    auto read = read_frame(record.payload);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->captured_at, captured_at);
    EXPECT_TRUE(std::equal(read->bytes.begin(), read->bytes.end(), frame.begin(), frame.end()));
    ASSERT_EQ(reader.next(record, 5000, error), RecordReader::Status::record);
    EXPECT_EQ(record.kind, RecordKind::read_error);
    EXPECT_EQ(text(record.payload), "The interface went down");
    ASSERT_EQ(reader.next(record, 5000, error), RecordReader::Status::record);
    EXPECT_EQ(read_open_failed(record.payload),
              (CaptureError{CaptureFailure::permission, "socket: Operation not permitted"}));
    EXPECT_EQ(reader.next(record, 5000, error), RecordReader::Status::ended);
    // Joined after the last read, since a writer blocked on a full pipe would never return.
    writer.join();
}

TEST(HelperRecords, AnOversizedOrUnknownRecordIsRefusedAndSilenceTimesOut) {
    Pipe pipe;
    RecordReader reader(pipe.ends[0]);
    RecordReader::Record record;
    std::string error;
    // The write end is still open, so silence is a timeout and not the end.
    EXPECT_EQ(reader.next(record, 10, error), RecordReader::Status::timeout);

    // Only the header is sent, with a length one above the limit. The reader must refuse it on
    // that number alone, without waiting for a payload.
    RecordHeader header{RecordKind::frame, {0, 0, 0}, max_record_bytes + 1};
    ASSERT_EQ(::write(pipe.ends[1], &header, sizeof header), static_cast<ssize_t>(sizeof header));
    EXPECT_EQ(reader.next(record, 1000, error), RecordReader::Status::malformed);
    EXPECT_NE(error.find(std::to_string(max_record_bytes + 1)), std::string::npos);

    const std::uint8_t unknown_kind[] = {9, 'x'};
    EXPECT_EQ(read_open_failed(unknown_kind), std::nullopt);
    EXPECT_EQ(read_open_failed({}), std::nullopt);
    // One byte short of the 64-bit capture time.
    const std::uint8_t no_time[7] = {};
    EXPECT_EQ(read_frame(no_time), std::nullopt);
}

TEST(CaptureGrant, PathsAreQuotedForTheShellOnlyWhenTheyNeedIt) {
    // Inside single quotes the shell expands nothing, but an apostrophe would end the quoting. It
    // is therefore written as '\'': close, an escaped apostrophe, reopen.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/lib/tq-manager/tq-capture-helper", "/usr/lib/tq-manager/tq-capture-helper"},
        {"/home/ann/my build/lib/tq-manager/tq-capture-helper",
         "'/home/ann/my build/lib/tq-manager/tq-capture-helper'"},
        {"/opt/it's/tq-capture-helper", "'/opt/it'\\''s/tq-capture-helper'"},
        {"/tmp/$(reboot)", "'/tmp/$(reboot)'"},
    };
    for (const auto& [path, quoted] : cases)
        EXPECT_EQ(shell_quoted(path), quoted);
}

TEST(CaptureGrant, TheHelperLivesBesideTheProgramUnderLib) {
    std::filesystem::path own = own_program_path();
    // Two steps up from the program and down into lib: /usr/bin/x gives
    // /usr/lib/tq-manager/tq-capture-helper.
    EXPECT_EQ(capture_helper_path(),
              (own.parent_path().parent_path() / "lib/tq-manager/tq-capture-helper").string());
    // No helper beside this test program: the grant names the program itself.
    EXPECT_EQ(capture_grant_path(), own.string());
}

}  // namespace
}  // namespace tq::capture::helper
