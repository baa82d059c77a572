#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <memory>

#include "ColorPanel.h"
#include "Colors.h"
#include "CpuTime.h"
#include "DetectorSim.h"
#include "IniFile.h"
#include "MivraForm.h"
#include "RealFormPlatform.h"
#include "RealPlatform.h"
#include "RecordingDialogs.h"
#include "ServedLine.h"

namespace kyrno {
namespace {

const std::string kLost = "Lost Communication with Instrument";

// The real window on the real event loop and serial port, talking to the simulated detector
// served on a pseudo-terminal behind a fixed link, as an adapter behind its /dev/serial/by-id
// name. Unplugging takes the pseudo-terminal away; plugging makes a new one behind the link.
class PanelOnPty : public ::testing::Test {
protected:
    PanelOnPty() {
        settings_.write("Ports", "COM1", link_);
        settings_.write("Kyrno", "ComPort", "1");
        dialogs_.setCloseAfter(milliseconds(100));
        plug();
    }

    void plug() { line_.setPlugged(true); }
    void unplug() { line_.setPlugged(false); }

    TMivraForm& start() {
        form_ = std::make_unique<TMivraForm>(realFormPlatform(platform_));
        form_->show();
        return *form_;
    }

    // What the detector has received after its first `first` commands.
    std::vector<std::string> commandsFrom(std::size_t first) const {
        const std::vector<std::string>& all = detector_.commands();
        return {all.begin() + static_cast<long>(std::min(first, all.size())), all.end()};
    }

    QTemporaryDir folder_;
    RealPlatform<RecordingDialogs> platform_{folder_.filePath("config.ini").toStdString()};
    IniFile settings_{platform_.settingsPath()};
    QtRuntime& runtime_ = platform_.runtime;
    RecordingDialogs& dialogs_ = platform_.dialogs;
    const std::string link_ = folder_.filePath("detector").toStdString();
    DetectorSim detector_;
    ServedLine line_{runtime_, detector_, "detector", link_};
    std::unique_ptr<TMivraForm> form_;
};

// The line settings a real port gets: 2400 baud, 7 data bits, no parity, 2 stop bits, no flow
// control. (A pseudo-terminal may refuse the character size; the kernel keeps 8 bits then.)
void expectDetectorLineSettings(const std::string& devicePath) {
    const int line = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(line, 0);
    termios settings{};
    ASSERT_EQ(::tcgetattr(line, &settings), 0);
    ::close(line);
    EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B2400));
    EXPECT_TRUE(settings.c_cflag & CSTOPB);
    EXPECT_FALSE(settings.c_cflag & PARENB);
    EXPECT_FALSE(settings.c_cflag & CRTSCTS);
    EXPECT_FALSE(settings.c_iflag & (IXON | IXOFF));
}

TEST_F(PanelOnPty, AnUnpluggedDetectorIsReportedOnceCostsNoCpuAndResetReconnectsIt) {
    TMivraForm& form = start();  // the start-up exchange runs while the window is made
    runtime_.waitFor(milliseconds(700));
    ASSERT_EQ(detector_.commands(),
              (std::vector<std::string>{"!Z00", "!B00", "?A", "$F", "?A", "?A", "?A"}));
    expectDetectorLineSettings(link_);

    unplug();
    runtime_.waitFor(milliseconds(1300));
    EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{kLost});
    EXPECT_FALSE(form.port().isOpen());
    EXPECT_EQ(form.ReplyLed->color(), colors::red);

    const std::size_t sent = detector_.commands().size();
    const Duration cpuBefore = cpuTime();
    runtime_.waitFor(seconds(3));
    const Duration cpuUsed = cpuTime() - cpuBefore;
    EXPECT_LT(cpuUsed, milliseconds(30)) << "the lost line keeps the program busy";
    EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{kLost});

    plug();
    dialogs_.clear();
    form.Reset1->trigger();
    runtime_.waitFor(milliseconds(500));
    EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{"Can not Communicate with Instrument"});
    EXPECT_EQ(dialogs_.portDialogsShown(), 0);
    EXPECT_TRUE(form.port().isOpen());
    // The whole exchange again; the poll, still armed from before, may ask in between.
    std::vector<std::string> exchange;
    for (const std::string& text : commandsFrom(sent)) {
        if (text != "?A" || exchange.empty() || exchange.back() != "?A") exchange.push_back(text);
    }
    EXPECT_EQ(exchange, (std::vector<std::string>{"!Z00", "!B00", "?A", "$F", "?A"}));
    EXPECT_EQ(form.StreamLed->color(), colors::lime);
}

}  // namespace
}  // namespace kyrno
