/*
 * Checks which folder providePrivateRuntimeFolder settles on, and that XDG_RUNTIME_DIR afterwards
 * agrees with its answer. Each case gets a fresh temporary folder as TMPDIR, prepares what stands
 * at the expected place, makes the call and compares. The two variables are process-wide, so
 * guards put them back before the next case begins.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "RuntimeFolder.h"

namespace kyrno {
namespace {

// The environment as a session leaves it, put back after each case.
class Environment {
public:
    explicit Environment(const char* name) : name_(name) {
        // The value is copied because a later setenv may invalidate the pointer. An unset variable
        // leaves saved_ empty, which the destructor tells apart from one set to an empty string.
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~Environment() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the guard, as a string literal does.
    const char* name_;
    std::optional<std::string> saved_;
};

// lstat looks at a link itself rather than its target. A path that cannot be examined gives 0,
// which never equals the expected 0700.
mode_t permissionsOf(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
}

TEST(RuntimeFolder, IsMadePrivateWhereNoneIsSetAndNeverTakenFromSomeoneElse) {
    struct Case {
        const char* what;
        // What is at <temporary folder>/runtime-<uid> before, or a session's own folder.
        std::function<void(const std::string& place)> before;
        bool sessionSetsOne;
        bool taken;
    };
    const Case cases[] = {
        {"a session's own folder", [](const std::string&) {}, true, true},
        {"none yet", [](const std::string&) {}, false, true},
        {"one of ours from before", [](const std::string& place) { ::mkdir(place.c_str(), 0700); },
         false, true},
        {"one open to others", [](const std::string& place) { ::mkdir(place.c_str(), 0755); },
         false, false},
        {"a link to another folder",
         [](const std::string& place) {
             ::mkdir((place + "-elsewhere").c_str(), 0700);
             ::symlink((place + "-elsewhere").c_str(), place.c_str());
         },
         false, false},
        {"a file", [](const std::string& place) { std::fclose(std::fopen(place.c_str(), "w")); },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Environment runtime("XDG_RUNTIME_DIR");
        const Environment temporary("TMPDIR");
        // Created while TMPDIR still has its outside value; the variable is pointed here only
        // afterwards.
        QTemporaryDir folder;
        const std::string base = folder.path().toStdString();
        // For user id 1000 the name ends in runtime-1000.
        const std::string place = base + "/runtime-" + std::to_string(::getuid());
        ::setenv("TMPDIR", base.c_str(), 1);
        if (c.sessionSetsOne) {
            ::setenv("XDG_RUNTIME_DIR", (base + "/session").c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        c.before(place);
        const std::string provided = providePrivateRuntimeFolder();
        const char* now = std::getenv("XDG_RUNTIME_DIR");
        if (c.sessionSetsOne) {
            EXPECT_EQ(provided, base + "/session");
        } else if (c.taken) {
            EXPECT_EQ(provided, place);
            EXPECT_EQ(permissionsOf(place), 0700u);
        } else {
            EXPECT_EQ(provided, "");
        }
        // An unset variable counts as empty, so a refused folder must leave the variable unset or
        // empty too.
        EXPECT_EQ(now ? std::string(now) : std::string(), provided);
    }
}

}  // namespace
}  // namespace kyrno
