#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cctype>

namespace kyrno {

namespace {

// Larger files are not a config.ini; reading stops there rather than exhaust memory.
constexpr qint64 kMaxFileBytes = 1 << 20;

std::string trim(const std::string& text) {
    const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    const auto first = std::find_if(text.begin(), text.end(), notBlank);
    const auto last = std::find_if(text.rbegin(), text.rend(), notBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// One line of the file with the terminator it had ("\r\n", "\n", or none at the end), so that a
// rewrite gives back every line it did not change byte for byte.
struct Line {
    std::string text;
    std::string ending;
};

struct Content {
    std::vector<Line> lines;
    bool complete = true;  // false when the file is larger than a config.ini can be
};

Content readContent(const std::string& path) {
    Content content;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return content;
    // Reading asks for no more than the file holds: read() sets aside all the room it is given.
    const QByteArray bytes = file.read(std::min(file.size(), kMaxFileBytes));
    content.complete = file.atEnd();
    Line line;
    for (const char c : bytes) {
        if (c != '\n') {
            line.text.push_back(c);
            continue;
        }
        line.ending = "\n";
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.ending = "\r\n";
        }
        content.lines.push_back(std::move(line));
        line = Line{};
    }
    if (!line.text.empty()) content.lines.push_back(std::move(line));
    return content;
}

// The section name of a "[name]" line.
std::optional<std::string> sectionOf(const std::string& line) {
    const std::string text = trim(line);
    if (text.size() < 2 || text.front() != '[') return std::nullopt;
    const auto close = text.find(']');
    if (close == std::string::npos) return std::nullopt;
    return trim(text.substr(1, close - 1));
}

// The key and value of a "key=value" line.
std::optional<std::pair<std::string, std::string>> entryOf(const std::string& line) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string key = trim(line.substr(0, equals));
    if (key.empty() || key.front() == ';') return std::nullopt;
    return std::make_pair(key, trim(line.substr(equals + 1)));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> IniFile::readSection(
    const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    bool inSection = false;
    for (const Line& line : readContent(path_).lines) {
        if (const auto name = sectionOf(line.text)) {
            inSection = sameName(*name, section);
        } else if (inSection) {
            if (auto entry = entryOf(line.text)) entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::optional<std::string> IniFile::read(const std::string& section, const std::string& key) const {
    for (const auto& [name, value] : readSection(section)) {
        if (sameName(name, key)) return value;
    }
    return std::nullopt;
}

void IniFile::write(const std::string& section, const std::string& key, const std::string& value) {
    Content content = readContent(path_);
    // Rewriting only the part that was read would cut the rest of the file off.
    if (!content.complete) throw IniWriteError("Unable to write to " + path_);
    std::vector<Line>& lines = content.lines;
    // New lines end as the file's lines do; a new file gets the Windows terminator.
    const std::string newline =
        lines.empty() || lines.front().ending.empty() ? "\r\n" : lines.front().ending;
    const std::string entry = key + "=" + value;

    // Find the section, the key inside it, and the last entry line of the section.
    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> keyLine;
    std::size_t lastOfSection = 0;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionOf(lines[i].text)) {
            inSection = !sectionLine && sameName(*name, section);
            if (inSection) {
                sectionLine = i;
                lastOfSection = i;
            }
        } else if (inSection && !trim(lines[i].text).empty()) {
            lastOfSection = i;
            const auto existing = entryOf(lines[i].text);
            if (existing && !keyLine && sameName(existing->first, key)) keyLine = i;
        }
    }
    if (keyLine) {
        lines[*keyLine].text = entry;
    } else if (sectionLine) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastOfSection + 1),
                     Line{entry, newline});
    } else {
        if (!lines.empty() && !trim(lines.back().text).empty()) lines.push_back({"", newline});
        lines.push_back({"[" + section + "]", newline});
        lines.push_back({entry, newline});
    }

    QByteArray bytes;
    for (const Line& line : lines) {
        bytes.append(line.text.data(), static_cast<qsizetype>(line.text.size()));
        const std::string& ending = line.ending.empty() ? newline : line.ending;
        bytes.append(ending.data(), static_cast<qsizetype>(ending.size()));
    }

    const QString path = QString::fromStdString(path_);
    const QFileInfo info(path);
    QSaveFile file(path);
    // Replacing a read-only file through a new one would get round its protection. The mode is
    // looked at too: a user who may write anything (root) would otherwise replace a file that
    // nobody is meant to write.
    constexpr QFile::Permissions kAnyWrite =
        QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    const bool readOnly =
        info.exists() && (!info.isWritable() || !(info.permissions() & kAnyWrite));
    const bool written = !readOnly && file.open(QIODevice::WriteOnly) &&
                         file.write(bytes) == bytes.size() && file.commit();
    if (!written) throw IniWriteError("Unable to write to " + path_);
}

}  // namespace kyrno
