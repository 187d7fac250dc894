/*
 * Turns facts collected by the caller into a plan: the text of a desktop entry, the icons to copy
 * and the place of each. planDesktopRegistration() rules out the cases without a registration one
 * after another, then has registeredDesktopEntry() rewrite the bundle's entry. registeredProgram()
 * goes the other way and accepts an entry only if the same escaping would write it again, so a
 * change to that escaping can leave entries written earlier unrecognised.
 */
#include "app/desktop_registration.h"

#include <algorithm>

namespace qb {

namespace {

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// A lone "/" stays, since emptying it would make the root a relative path: "/opt/app//" gives
// "/opt/app", "/" gives "/".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An empty or relative value counts as if the variable were not set.
std::optional<std::string> absoluteVariable(const std::map<std::string, std::string>& environment, const char* name) {
    auto it = environment.find(name);
    if (it == environment.end() || !isAbsolute(it->second)) return std::nullopt;
    return withoutTrailingSlashes(it->second);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text) {
    // The lead byte gives the length and the first bits, and each following byte adds six: C3 A9
    // starts with 3 and becomes (3 << 6) | 0x29 = 0xE9.
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        unsigned long code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop could read
        // past it.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: the smallest code that needs that many bytes. C0 80 has
        // length 2 and code 0, below 0x80, so it is refused as overlong; ED A0 80 gives 0xD800, a
        // surrogate.
        static constexpr unsigned long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// The cast matters where char is signed: bytes from 0x80 up would be negative there and count as
// below 0x20, so non-ASCII paths would be refused.
bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// A desktop entry's string values escape their backslashes.
std::string stringValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The '\r' is dropped at the end only, so that group headers and keys also match in text with CRLF
// line ends.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The key of a "Key=value" line (a localised key keeps its [locale]); empty for other lines.
std::string_view keyOf(std::string_view line) {
    if (trimmed(line).starts_with('#')) return {};
    const auto equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view{} : trimmed(line.substr(0, equals));
}

// "48x48/apps/<id>.png" and the like: one plain folder, then apps, then the id's PNG or SVG.
bool isIconOfApplication(std::string_view relative, std::string_view applicationId) {
    // The rest after the first slash must match exactly, which leaves no room for deeper folders.
    // Refusing ".." as the folder keeps the destination inside the icon theme directory.
    const auto slash = relative.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view folder = relative.substr(0, slash);
    if (folder.empty() || folder == "." || folder == "..") return false;
    const std::string_view rest = relative.substr(slash + 1);
    const std::string id(applicationId);
    return rest == "apps/" + id + ".png" || rest == "apps/" + id + ".svg";
}

}  // namespace

std::optional<std::string> userDataDirectory(const std::map<std::string, std::string>& environment) {
    if (auto data = absoluteVariable(environment, "XDG_DATA_HOME")) return data;
    // With HOME as "/" the prefix is left empty, giving "/.local/share" and not "//.local/share".
    if (auto home = absoluteVariable(environment, "HOME")) return (*home == "/" ? "" : *home) + "/.local/share";
    return std::nullopt;
}

// Two layers of escaping, in this order: first the quoting of the Exec key, then that of string
// values, which doubles each backslash from the first. The path /a b/$x becomes "/a b/\$x" with
// its quotes, and then "/a b/\\$x".
std::string execArgument(std::string_view path) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = path.find_first_of(kReserved) != std::string_view::npos;
    std::string argument;
    if (quote) argument += '"';
    for (char c : path) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
        // A single '%' starts a field code in an Exec key, so it is doubled whether or not the
        // argument is quoted.
        if (c == '%') argument += '%';
        argument += c;
    }
    if (quote) argument += '"';
    return stringValue(argument);
}

namespace {

// GLib looks the Exec key's program up before it turns %% back into %, and refuses the entry
// when no such file exists; a path with a % is therefore run through env, which GLib finds as
// written. env would read a path with a '=' as a variable: such a path has no Exec at all.
std::optional<std::string> execValue(std::string_view executablePath) {
    if (executablePath.find('%') == std::string_view::npos) return execArgument(executablePath);
    if (executablePath.find('=') != std::string_view::npos) return std::nullopt;
    // For /opt/50%/app the value is /usr/bin/env /opt/50%%/app.
    return "/usr/bin/env " + execArgument(executablePath);
}

// The value of a key in the [Desktop Entry] group, as written; nothing when absent.
std::optional<std::string_view> mainGroupValue(std::string_view entry, std::string_view key) {
    // The first match in the group wins. The result is a view into `entry` and must not outlive
    // it.
    bool inMainGroup = false;
    while (!entry.empty()) {
        const auto newline = entry.find('\n');
        const std::string_view line = entry.substr(0, newline);
        entry = newline == std::string_view::npos ? std::string_view{} : entry.substr(newline + 1);
        if (trimmed(line).starts_with('[')) {
            inMainGroup = trimmed(line) == "[Desktop Entry]";
        } else if (inMainGroup && keyOf(line) == key) {
            // Not trimmed, so a space after the '=' or a trailing '\r' stays in the value and
            // makes the exact comparison in registeredProgram() fail.
            return line.substr(line.find('=') + 1);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> registeredProgram(std::string_view entry, std::string_view applicationId) {
    const auto tryExec = mainGroupValue(entry, "TryExec");
    const auto exec = mainGroupValue(entry, "Exec");
    // A missing Icon compares unequal to the id, so it is refused like a wrong one.
    if (!tryExec || !exec || mainGroupValue(entry, "Icon") != applicationId) return std::nullopt;
    std::string program;
    for (std::size_t i = 0; i < tryExec->size(); ++i) {
        // Undoes stringValue(): a pair of backslashes becomes one. A lone backslash is kept, and
        // the check below then refuses the entry, because escaping again would give two.
        if ((*tryExec)[i] == '\\' && i + 1 < tryExec->size() && (*tryExec)[i + 1] == '\\') ++i;
        program += (*tryExec)[i];
    }
    // Exactly what registration writes for that program, nothing a user or another tool made.
    if (!isAbsolute(program) || stringValue(program) != *tryExec || execValue(program) != *exec) return std::nullopt;
    return program;
}

// Copies the entry line by line and changes only the main group: the first Exec is replaced where
// it stands, further ones and any TryExec are dropped. Exec lines of other groups are copied as
// they are.
std::optional<std::string> registeredDesktopEntry(std::string_view bundleEntry, std::string_view executablePath) {
    if (!isUtf8(executablePath) || hasControlCharacter(executablePath)) return std::nullopt;
    const std::optional<std::string> execLine = execValue(executablePath);
    if (!execLine) return std::nullopt;
    const std::string exec = "Exec=" + *execLine;
    const std::string tryExec = "TryExec=" + stringValue(executablePath);

    std::string out;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    bool wroteExec = false;
    auto closeMainGroup = [&] {
        // A main group without an Exec line gets both keys at its end.
        if (inMainGroup && !wroteExec) out += exec + "\n" + tryExec + "\n";
        inMainGroup = false;
    };
    std::string_view rest = bundleEntry;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);

        if (trimmed(line).starts_with('[')) {
            // Called before the new header is copied, so that added keys land in the main group
            // and not in the one that follows.
            closeMainGroup();
            inMainGroup = trimmed(line) == "[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
        } else if (inMainGroup && keyOf(line) == "TryExec") {
            continue;
        } else if (inMainGroup && keyOf(line) == "Exec") {
            if (!wroteExec) out += exec + "\n" + tryExec + "\n";
            wroteExec = true;
            continue;
        }
        out.append(line);
        // Each copied line gets a newline, even a last one that had none, so keys added after it
        // start on their own line.
        out += '\n';
    }
    closeMainGroup();
    if (!sawMainGroup) return std::nullopt;
    return out;
}

DesktopRegistrationPlan planDesktopRegistration(const DesktopRegistrationFacts& facts) {
    DesktopRegistrationPlan plan;
    // Returns a copy of the plan as filled so far, without its files; a staleEntry set before the
    // call is kept.
    auto stop = [&plan](DesktopRegistrationOutcome outcome) {
        plan.outcome = outcome;
        plan.files.clear();
        return plan;
    };
    const auto data = userDataDirectory(facts.environment);
    if (facts.installedByPackage) {
        // An entry is stale only when registration itself wrote it and its program is gone.
        // userEntryProgramExists is true by default, so a caller that did not look never has an
        // entry marked.
        if (data && facts.userEntry && registeredProgram(*facts.userEntry, facts.applicationId) &&
            !facts.userEntryProgramExists) {
            plan.staleEntry = *data + "/applications/" + facts.applicationId + ".desktop";
            plan.applicationId = facts.applicationId;
        }
        return stop(DesktopRegistrationOutcome::InstalledByPackage);
    }
    if (facts.bundleInBuildTree) return stop(DesktopRegistrationOutcome::FromBuildTree);
    if (!facts.bundleEntry) return stop(DesktopRegistrationOutcome::NoBundleEntry);
    if (!data) return stop(DesktopRegistrationOutcome::NoDataDirectory);

    const std::string bundle = withoutTrailingSlashes(facts.bundlePath);
    const std::string& name = facts.executableName;
    // The name has to be a single path component, or the joined path could lead out of the bundle.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return stop(DesktopRegistrationOutcome::UnrepresentablePath);
    }
    const std::string executable = bundle + "/" + name;
    // registeredDesktopEntry() refuses the same paths, but with the same empty result as for a
    // missing group. Checking here first keeps the two outcomes apart.
    if (!isAbsolute(bundle) || !isUtf8(executable) || hasControlCharacter(executable) || !execValue(executable)) {
        return stop(DesktopRegistrationOutcome::UnrepresentablePath);
    }
    const auto entry = registeredDesktopEntry(*facts.bundleEntry, executable);
    if (!entry) return stop(DesktopRegistrationOutcome::NoBundleEntry);

    plan.iconThemeDirectory = *data + "/icons/hicolor";
    std::vector<std::string> icons = facts.bundleIcons;
    // Sorted so that the plan does not depend on the order in which the caller found the icons.
    std::sort(icons.begin(), icons.end());
    for (const std::string& icon : icons) {
        if (!isIconOfApplication(icon, facts.applicationId)) continue;
        plan.files.push_back({plan.iconThemeDirectory + "/" + icon, bundle + "/share/icons/hicolor/" + icon, ""});
    }
    // Placed after the icons, so that a caller writing in order has them there before the entry
    // that names them.
    plan.files.push_back({*data + "/applications/" + facts.applicationId + ".desktop", "", *entry});
    return plan;
}

}  // namespace qb
