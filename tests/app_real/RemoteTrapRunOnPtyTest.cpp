// A whole trap run of the real window against kyrno-sim, once with nobody at its remote access
// and once with clients at it: one asking for the metrics and the status two hundred times a
// second (a thousand times a Prometheus scraping every 5 s; the benchmark asks as fast as it is
// answered, which here would take a core from the tests running beside this one), 300
// connections opened and left idle, and a client sending its request a byte at a time. The lines
// must carry the same frames at the same paces.
#include <gtest/gtest.h>

#include <QLabel>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "Cal3300.h"
#include "Percentile.h"
#include "RemoteRig.h"

namespace kyrno {
namespace {

using testing::percentile;

struct LineRecord {
    // Every detector command but the status query, and every write to the controller, in order.
    std::vector<std::string> detectorCommands;
    std::vector<std::string> controllerWrites;
    // Seconds between consecutive controller polls, and between consecutive status queries.
    std::vector<double> pollGaps;
    std::vector<double> statusGaps;
    // Answers the busy client got.
    int answers = 0;
};

// Clients at the remote access until stopped, each on a thread of its own.
class Load {
public:
    Load(quint16 port, std::string token) : port_(port), token_(std::move(token)) {
        // The busy client connects first, so the idle ones past the cap are the ones refused.
        threads_.emplace_back([this] { askOften(); });
        threads_.emplace_back([this] { holdIdle(300); });
        threads_.emplace_back([this] { sendSlowly(); });
    }
    ~Load() {
        stop_ = true;
        for (std::thread& thread : threads_) thread.join();
    }
    int answers() const { return answers_; }

private:
    static constexpr std::chrono::milliseconds kBetweenRequests{5};

    void askOften() {
        while (!stop_) {
            LoopbackConnection connection(port_);
            for (int i = 0; !stop_; ++i) {
                const auto answer =
                    connection.exchange(httpRequest(i % 2 ? "/metrics" : "/api/status", token_));
                if (!answer || answer->status != 200) break;
                ++answers_;
                std::this_thread::sleep_for(kBetweenRequests);
            }
        }
    }
    void holdIdle(int count) {
        std::vector<std::unique_ptr<LoopbackConnection>> held;
        for (int i = 0; i < count && !stop_; ++i) {
            held.push_back(std::make_unique<LoopbackConnection>(port_));
        }
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    void sendSlowly() {
        const std::string request = httpRequest("/metrics", token_);
        while (!stop_) {
            LoopbackConnection connection(port_);
            for (const char byte : request) {
                if (stop_ || !connection.send(std::string(1, byte))) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
            }
        }
    }

    const quint16 port_;
    const std::string token_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> answers_ = 0;
    std::vector<std::thread> threads_;
};

std::vector<double> gapsOf(const std::vector<KyrnoSimProcess::Received>& received,
                           const std::function<bool(const std::string&)>& counts) {
    std::vector<double> gaps;
    std::optional<double> last;
    for (const KyrnoSimProcess::Received& each : received) {
        if (!counts(each.line)) continue;
        if (last) gaps.push_back(each.seconds - *last);
        last = each.seconds;
    }
    return gaps;
}

LineRecord trapRun(bool underLoad) {
    RemoteRig remote(true);
    RealPanelRig& rig = remote.rig;
    const std::unique_ptr<TMivraForm> started = rig.startPresent();
    if (!started) return {};
    TMivraForm& form = *started;
    form.OpenCOM1->trigger();
    EXPECT_TRUE(form.ready());
    const std::string token = rig.settings_.read("Remote", "Token").value_or("");
    std::unique_ptr<Load> load;
    if (underLoad) load = std::make_unique<Load>(remote.port, token);
    rig.sim->type("trap in");
    rig.waitFor([&] { return form.sampleIn(); }, seconds(30));
    EXPECT_TRUE(form.sampleIn()) << "no run started";
    rig.waitFor([&] { return form.endOfSeq(); }, seconds(60));
    EXPECT_TRUE(form.endOfSeq()) << "the run did not end";
    LineRecord record;
    if (load) {
        record.answers = load->answers();
        // The clients end while the loop still serves them.
        whileServing(rig, [&load] { load.reset(); });
    }
    for (const std::string& command : rig.sim->received("detector")) {
        if (command != detector::kStatusQuery) record.detectorCommands.push_back(command);
    }
    const auto controller = rig.sim->receivedAt("controller");
    for (const auto& each : controller) {
        if (each.line.rfind("write ", 0) == 0) record.controllerWrites.push_back(each.line);
    }
    record.pollGaps =
        gapsOf(controller, [](const std::string& line) { return line.rfind("read ", 0) == 0; });
    record.statusGaps = gapsOf(rig.sim->receivedAt("detector"), [](const std::string& line) {
        return line == detector::kStatusQuery;
    });
    form.FormDestroy();
    return record;
}

TEST(RemoteTrapRunOnPty, ClientsAtTheRemoteAccessLeaveTheLinesFramesAndPacesAsTheyWere) {
    const LineRecord quiet = trapRun(false);
    const LineRecord busy = trapRun(true);
    ASSERT_FALSE(quiet.controllerWrites.empty());
    EXPECT_GT(busy.answers, 1000) << "the busy client was not answered";
    EXPECT_EQ(busy.detectorCommands, quiet.detectorCommands);
    EXPECT_EQ(busy.controllerWrites, quiet.controllerWrites);
    // The polls' paces. The controller's poll: its usual gap, and its long gaps but the last
    // tenth (a keypad lock holds the poll), with room for a machine busy with other work, which
    // moves both runs' gaps by some tens of milliseconds; a poll held while the loop serves a
    // client would move them by more. The status query: its own period, the longest gaps but the
    // last tenth, which no command cut short (the shorter ones depend on where the run's commands
    // fell in the period, and that on when the trap went in).
    const auto periods = [](std::vector<double> gaps) {
        std::erase_if(gaps, [](double gap) { return gap < 5.0; });
        return gaps;
    };
    const struct {
        const char* name;
        std::vector<double> quiet;
        std::vector<double> busy;
        std::vector<std::pair<double, double>> shareAndRoom;
    } paces[] = {
        {"controller poll", quiet.pollGaps, busy.pollGaps, {{0.5, 0.03}, {0.9, 0.15}}},
        {"detector status query period",
         periods(quiet.statusGaps),
         periods(busy.statusGaps),
         {{0.9, 0.15}}},
    };
    for (const auto& pace : paces) {
        ASSERT_GT(pace.busy.size(), 2u) << pace.name;
        ASSERT_GT(pace.quiet.size(), 2u) << pace.name;
        for (const auto& [share, room] : pace.shareAndRoom) {
            EXPECT_NEAR(percentile(pace.busy, share), percentile(pace.quiet, share), room)
                << pace.name << ": the gap at " << share * 100 << " % of the gaps";
        }
        std::printf("%s gaps, s: quiet 10/50/90 %% %.3f %.3f %.3f, busy %.3f %.3f %.3f\n",
                    pace.name, percentile(pace.quiet, 0.1), percentile(pace.quiet, 0.5),
                    percentile(pace.quiet, 0.9), percentile(pace.busy, 0.1),
                    percentile(pace.busy, 0.5), percentile(pace.busy, 0.9));
    }
    std::printf("the busy client had %d answers\n", busy.answers);
}

}  // namespace
}  // namespace kyrno
