/*
 * Exercises the input and output buffers of a serial port that talks to a simulated detector. The
 * fixture opens the port; a test then writes or lets the detector send, passes virtual time so
 * that the bytes can travel, and looks at what the port holds or what the hub recorded. Input that
 * finds no room is counted and lost, while output that finds no room raises a SerialPortError.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DetectorLine.h"

namespace kyrno {
namespace {

using namespace std::chrono_literals;
using Kind = SerialPortError::Kind;

class SerialPortBuffers : public DetectorLine {
protected:
    SerialPortBuffers() { port.open(); }

    // Returns the kind of error that the write raised. A write that succeeds is marked as a
    // failure with ADD_FAILURE, because FAIL() returns without a value and cannot be used in a
    // function that must return one.
    Kind writeError(const std::string& bytes) {
        try {
            port.write(bytes);
        } catch (const SerialPortError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "write of " << bytes.size() << " bytes did not fail";
        return Kind::WriteFailed;
    }

    std::string readAll() {
        std::string bytes;
        while (port.bytesAvailable() > 0) bytes.push_back(static_cast<char>(port.readByte()));
        return bytes;
    }
};

TEST_F(SerialPortBuffers, FullInputBufferCountsOverrunAndDoesNotGrow) {
    // 904 = 34 * 26 + 20, so a buffer that kept the last bytes instead of the first would start
    // with 'u' and not 'a'.
    constexpr std::size_t kSent = SerialPort::kBufferSize + 904;
    std::string sent;
    for (std::size_t i = 0; i < kSent; ++i) sent.push_back(static_cast<char>('a' + i % 26));
    detector.sendRaw(sent);  // nobody reads meanwhile
    runtime.waitFor(60s);

    EXPECT_EQ(port.bytesAvailable(), static_cast<int>(SerialPort::kBufferSize));
    EXPECT_EQ(port.overrunBytes(), 904u);
    // What was in the buffer first is kept; the bytes that found it full are the lost ones.
    EXPECT_EQ(readAll(), sent.substr(0, SerialPort::kBufferSize));

    // Room again: new bytes are taken.
    detector.sendRaw("ok");
    runtime.waitFor(1s);
    EXPECT_EQ(readAll(), "ok");
    EXPECT_EQ(port.overrunBytes(), 904u);
}

TEST_F(SerialPortBuffers, ReadingAnEmptyBufferRaisesNoData) {
    try {
        port.readByte();
        FAIL() << "no error";
    } catch (const SerialPortError& error) {
        EXPECT_EQ(error.kind(), Kind::NoData);
    }
}

TEST_F(SerialPortBuffers, DataEventCountsWhatWaitsAndComesAgainOnlyForNewBytes) {
    std::vector<int> counts;
    // The reply to ?A has nine bytes, so with this piece size it raises one event.
    port.setPieceSize(9);
    port.onDataAvailable([&](int count) {
        counts.push_back(count);
        port.readByte();  // reads one of them only
    });
    port.write("?A\r");
    runtime.waitFor(1s);
    EXPECT_EQ(counts, std::vector<int>{9});

    port.write("$F\r");
    runtime.waitFor(1s);
    // The handler read one of nine, and the 8 left raised no event by themselves; the next nine
    // make it 17.
    EXPECT_EQ(counts, (std::vector<int>{9, 8 + 9}));
}

TEST_F(SerialPortBuffers, FlushAndCloseEmptyTheInputBuffer) {
    port.write("?A\r");
    runtime.waitFor(1s);
    // Stops here if nothing came, since the check after flushInput() would then prove nothing.
    ASSERT_EQ(port.bytesAvailable(), 9);
    port.flushInput();
    EXPECT_EQ(port.bytesAvailable(), 0);

    port.write("?A\r");
    runtime.waitFor(1s);
    port.close();
    EXPECT_EQ(port.bytesAvailable(), 0);
}

TEST_F(SerialPortBuffers, WriteThatCanNeverFitRaisesOutputBufferTooSmall) {
    EXPECT_EQ(writeError(std::string(SerialPort::kBufferSize + 1, 'x')),
              Kind::OutputBufferTooSmall);
    runtime.waitFor(60s);
    EXPECT_TRUE(hub.writesTo(kDetectorPort).empty());
}

TEST_F(SerialPortBuffers, WriteWithoutRoomNowRaisesPutBlockFailAndSendsNothingOfIt) {
    const std::string first(4000, 'x');  // 16.7 s on the wire at 2400 baud
    port.write(first);
    // At ten bits a byte only about 240 bytes can leave in this second, so the first write is
    // still under way.
    runtime.waitFor(1s);
    EXPECT_EQ(writeError(std::string(100, 'y')), Kind::PutBlockFail);

    // Once the first write has left, there is room again.
    runtime.waitFor(20s);
    port.write("?A\r");
    runtime.waitFor(1s);

    const auto writes = hub.writesTo(kDetectorPort);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes, first);
    EXPECT_EQ(writes[1].bytes, "?A\r");
}

TEST_F(SerialPortBuffers, WriteToAClosedPortRaisesNotOpen) {
    port.close();
    EXPECT_EQ(writeError("?A\r"), Kind::NotOpen);
}

TEST_F(SerialPortBuffers, BytesInFlightWhenThePortClosesAreDropped) {
    port.write("?A\r");
    // At 2400 baud the request takes 12.5 ms and the nine reply bytes 37.5 ms, so 40 ms falls
    // before the end of the reply.
    runtime.waitFor(40ms);  // the reply is on its way
    port.close();
    port.open();
    runtime.waitFor(1s);
    EXPECT_EQ(port.bytesAvailable(), 0);
}

}  // namespace
}  // namespace kyrno
