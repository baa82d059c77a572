/*
 * Parses an INI file into plain lines and answers lookups from them, reading the file again on
 * every call, so nothing is cached between calls. Reads go through one chain: readString asks
 * read, which searches the entries readSection gathers. Writing works on the same lines: it finds
 * the place for the key, changes or adds lines in memory, then replaces the whole file. A file
 * that does not exist reads as no lines, so lookups find nothing and a write creates it.
 */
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
    // The unsigned char parameter matters: isspace is undefined for negative values, which bytes
    // above 127 can be as plain char.
    const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    const auto first = std::find_if(text.begin(), text.end(), notBlank);
    const auto last = std::find_if(text.rbegin(), text.rend(), notBlank).base();
    // For all-blank text the forward search ends at end() and the backward one at begin(), so
    // first < last fails and the result is empty.
    return first < last ? std::string(first, last) : std::string();
}

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return lines;
    const QByteArray content = file.read(kMaxFileBytes);
    std::string line;
    for (const char c : content) {
        if (c == '\n') {
            // Drops the CR of a CRLF ending, so both line styles give the same text.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value; clearing it makes it a known empty
            // start for the next line.
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    // Keeps a last line that has no newline; "a\n" still gives one line, not two.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// The section name of a "[name]" line.
std::optional<std::string> sectionOf(const std::string& line) {
    const std::string text = trim(line);
    if (text.size() < 2 || text.front() != '[') return std::nullopt;
    const auto close = text.find(']');
    if (close == std::string::npos) return std::nullopt;
    // For "[Port]" close is 5, so 4 characters are taken. Text after the bracket is ignored, and
    // "[]" yields an empty name, which still ends the section before it.
    return trim(text.substr(1, close - 1));
}

// The key and value of a "key=value" line.
std::optional<std::pair<std::string, std::string>> entryOf(const std::string& line) {
    // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c".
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
    for (const std::string& line : readLines(path_)) {
        // Headers are tested first, so a line such as "[a]=b" opens a section rather than being an
        // entry. Sections repeated under one name are read as one.
        if (const auto name = sectionOf(line)) {
            inSection = sameName(*name, section);
        } else if (inSection) {
            if (auto entry = entryOf(line)) entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::optional<std::string> IniFile::read(const std::string& section, const std::string& key) const {
    for (const auto& [name, value] : readSection(section)) {
        // The first of duplicate keys wins. An empty value is returned as an empty string, so
        // readString falls back only when the key is missing.
        if (sameName(name, key)) return value;
    }
    return std::nullopt;
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
    return read(section, key).value_or(fallback);
}

void IniFile::write(const std::string& section, const std::string& key, const std::string& value) {
    std::vector<std::string> lines = readLines(path_);
    const std::string entry = key + "=" + value;

    // Find the section, the key inside it, and the last entry line of the section.
    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> keyLine;
    std::size_t lastOfSection = 0;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionOf(lines[i])) {
            // Only the first section of that name is edited. Since read takes the first match in
            // file order, a key added there also wins over one in a later section of the same
            // name.
            inSection = !sectionLine && sameName(*name, section);
            if (inSection) {
                sectionLine = i;
                lastOfSection = i;
            }
        } else if (inSection && !trim(lines[i]).empty()) {
            // Blank lines do not move this mark, so a new key lands above the gap before the next
            // section: with "[A]", "x=1", "", "[B]" it is 1 and the entry is inserted at index 2.
            lastOfSection = i;
            const auto existing = entryOf(lines[i]);
            if (existing && !keyLine && sameName(existing->first, key)) keyLine = i;
        }
    }
    if (keyLine) {
        // The whole line is replaced, so the key takes the caller's spelling and any blanks around
        // '=' go.
        lines[*keyLine] = entry;
    } else if (sectionLine) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastOfSection + 1), entry);
    } else {
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + section + "]");
        lines.push_back(entry);
    }

    const QString path = QString::fromStdString(path_);
    const QFileInfo info(path);
    // Output goes to a temporary file that takes the target's place only on commit; leaving
    // without commit keeps the old file as it was.
    QSaveFile file(path);
    // Replacing a read-only file through a new one would get round its protection.
    bool written = !(info.exists() && !info.isWritable()) && file.open(QIODevice::WriteOnly);
    for (const std::string& line : lines) {
        if (!written) break;
        written = file.write(line.data(), static_cast<qint64>(line.size())) >= 0 &&
                  file.write("\r\n", 2) == 2;
    }
    // The short circuit keeps commit from running after a failed open or write.
    if (!written || !file.commit()) throw IniWriteError("Unable to write to " + path_);
}

}  // namespace kyrno
