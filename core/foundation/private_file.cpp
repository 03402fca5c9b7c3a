/*
 * Saving goes through a sibling ".tmp" file that is written, flushed to disk and only then renamed
 * over the target. Loading is forgiving: a missing file, a parse error or a non-object all end as
 * an empty JSON object.
 */
#include "foundation/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "foundation/errors.h"

namespace tarvelo {

void write_private_file(const std::filesystem::path& path, const std::string& text, std::string_view what) {
    const std::filesystem::path tmp = path.string() + ".tmp";
    int fd = ::open(tmp.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw UserError("Could not save the " + std::string(what) + ": " + tmp.string());
    ::fchmod(fd, 0600);
    ssize_t written = ::write(fd, text.data(), text.size());
    bool ok = written == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // Renaming comes last, so on failure the earlier file at path is still intact and just the
    // temporary one is removed. A short write counts as failure too.
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        throw UserError("Could not save the " + std::string(what) + ": " + path.string());
    }
}

nlohmann::json read_config_object(const std::filesystem::path& path) {
    try {
        std::ifstream in(path);
        if (!in)
            return nlohmann::json::object();
        auto j = nlohmann::json::parse(in);
        return j.is_object() ? j : nlohmann::json::object();
    } catch (const std::exception&) {
        return nlohmann::json::object();
    }
}

}  // namespace tarvelo
