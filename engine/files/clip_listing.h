// Which clips a command line's arguments name: files as given, folders as their .avi
// files. Shared by every command that takes folders of clips (find-donor's and rescue's
// candidates, a card's clips), so they all walk folders by one set of rules.
#ifndef QUELLOR_ENGINE_FILES_CLIP_LISTING_H
#define QUELLOR_ENGINE_FILES_CLIP_LISTING_H

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace quellor {

// Collects files, each once. A file argument is taken as given (opening it decides
// whether it is a file at all); a folder stands for its regular files ending in .avi
// (any case), in name order, with its subfolders' when recursive. Links are followed,
// but a folder that is one of its own ancestors is not entered again, a folder reached
// twice by other ways is listed once, and no walk goes deeper than kMaxDepth.
class ClipListing {
public:
    static constexpr std::size_t kMaxDepth = 64;

    explicit ClipListing(bool recursive) : recursive_(recursive) {}

    // Never list this file (however it is named): a target among its candidates.
    void exclude(const std::string& path);
    // Lists a file or a folder after what is already listed.
    void add(const std::string& arg);

    const std::vector<std::string>& paths() const { return paths_; }
    // What could not be listed, one sentence each ("cannot list FOLDER: REASON").
    const std::vector<std::string>& problems() const { return problems_; }

private:
    void listFolder(const std::string& folder, std::vector<std::filesystem::path>& found, std::vector<std::string>& ancestors);
    void addFile(const std::string& path);

    bool recursive_;
    std::vector<std::string> excluded_;
    std::set<std::string> visited_, seen_;
    std::vector<std::string> paths_;
    std::vector<std::string> problems_;
};

}  // namespace quellor

#endif
