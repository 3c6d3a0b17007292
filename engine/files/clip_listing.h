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

// What a folder's walk does with a link (a symbolic link, a junction) among its entries.
enum class Links {
    // Followed wherever it leads: for files only read (donors, candidates).
    Follow,
    // Never out of the folder given: a link whose target lies outside it is named in
    // problems() and passed over, so that commands that change clips change none
    // elsewhere. A link that stays inside is no second copy: a file is listed once, by
    // its own name where the walk lists it so, and a linked folder is not entered (with
    // subfolders the walk reaches the folder itself).
    StayInside,
};

// Collects files, each once. A file argument is taken as given (opening it decides
// whether it is a file at all); a folder stands for its regular files ending in .avi
// (any case), in name order, with its subfolders' when recursive. Links are as `links`
// says; a folder that is one of its own ancestors is not entered again, a folder reached
// twice by other ways is listed once, and no walk goes deeper than kMaxDepth.
class ClipListing {
public:
    static constexpr std::size_t kMaxDepth = 64;

    explicit ClipListing(bool recursive, Links links = Links::Follow) : recursive_(recursive), links_(links) {}

    // Never list this file (however it is named): a target among its candidates.
    void exclude(const std::string& path);
    // Lists a file or a folder after what is already listed.
    void add(const std::string& arg);

    const std::vector<std::string>& paths() const { return paths_; }
    // What could not be listed, one sentence each ("cannot list FOLDER: REASON").
    const std::vector<std::string>& problems() const { return problems_; }

private:
    struct Found {
        std::filesystem::path path;
        std::string real;  // with links resolved; empty where it cannot be told
        bool link = false;
    };
    void listFolder(const std::string& folder, std::vector<Found>& found, std::vector<std::string>& ancestors);
    // Whether the walk may take this entry; says why not where it is a link out.
    bool staysInside(const std::string& path, const std::string& real);
    // known: its real path where the walk found it already.
    void addFile(const std::string& path, const std::string& known = {});

    bool recursive_;
    Links links_;
    std::string arg_;                   // the folder being walked, as given
    std::filesystem::path root_;        // and its real path
    std::vector<std::string> excluded_;
    std::set<std::string> visited_, seen_;
    std::vector<std::string> paths_;
    std::vector<std::string> problems_;
};

}  // namespace quellor

#endif
