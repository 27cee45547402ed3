// A save through a symbolic link that someone else planted: the player's save follows a link
// only when the player owns it; anyone else's link is a file in the way, which the save
// replaces. Played by the real rupa-headless as other users (setpriv with spare user ids that
// have no entry in /etc/passwd), as root. An ordinary user runs them as root of a user
// namespace of their own, the spare ids mapped from the user's range in /etc/subuid and
// /etc/subgid by newuidmap and newgidmap (as rootless containers are made); an unprivileged
// namespace alone maps one user, and these need three. Where neither can be had they are
// skipped, and dos_file_test (SomeoneElsesLinkIsReplacedNotFollowed) still checks the rule for
// any user, with the machine reporting another owner for a link.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t planter = 61000;  // plants the links
constexpr uid_t player = 61001;   // plays, and owns the file the planted link names
constexpr int keys_ran_out = 124;
// The list holds EVIL.RSR, then EVIL.RUR: these keys choose the puzzle, mark a cell and save.
constexpr const char* mark_and_save = "DOWN RETURN z W";
const std::string planted_title = "touch /tmp/pwned; #";
const std::string bashrc = "# the player's own\n";

// Runs the program in the folder, as the user when one is given (root's own otherwise); its
// exit status, -1 when it did not exit by itself.
int run_in(const std::string& folder, std::vector<std::string> arguments, uid_t user = 0) {
    if (user != 0) {
        const std::string id = std::to_string(user);
        arguments.insert(arguments.begin(),
                         {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
    }
    return rupa_test::in_child([&] {
        if (chdir(folder.c_str()) != 0) return 126;
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        return 127;
    });
}

int play(const std::string& folder, uid_t user = 0) {
    return run_in(folder, {RUPA_HEADLESS_BIN, "--keys", mark_and_save, "7"}, user);
}

// A link the user makes, as that user.
void link_as(uid_t user, const std::string& target, const std::string& link) {
    ASSERT_EQ(run_in(".", {"ln", "-s", "--", target, link}, user), 0) << link;
    struct stat about {};
    ASSERT_EQ(lstat(link.c_str(), &about), 0);
    ASSERT_EQ(about.st_uid, user);
}

void give(const std::string& path, uid_t user, mode_t mode) {
    ASSERT_EQ(chown(path.c_str(), user, user), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

std::string read_all(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "(no file)";
    std::string bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

// The save stands in the link's place: a regular file of the player's, a saved game of the
// planted puzzle.
void expect_save_in_place(const std::string& path, uid_t owner) {
    struct stat about {};
    ASSERT_EQ(lstat(path.c_str(), &about), 0);
    EXPECT_TRUE(S_ISREG(about.st_mode)) << path << " is still a link";
    EXPECT_EQ(about.st_uid, owner);
    EXPECT_EQ(read_all(path).rfind(planted_title + "\r\n", 0), 0u) << read_all(path);
}

class PlantedLink : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "only root can play as other users: run as root, or give this user "
                            "ranges in /etc/subuid and /etc/subgid and install newuidmap "
                            "(uidmap), and these run in a user namespace";
        // The players must reach the program, wherever the build is.
        if (run_in("/", {"test", "-x", RUPA_HEADLESS_BIN}, player) != 0)
            GTEST_SKIP() << "another user cannot run " << RUPA_HEADLESS_BIN
                         << ": the folders above it must let others pass (chmod o+x)";
        // Others must reach the folders under the scratch folder.
        ASSERT_EQ(chmod(scratch_.path().c_str(), 0755), 0);
    }
    // A folder of the user's, with the planted puzzle in it.
    std::string folder(const std::string& name, uid_t owner, mode_t mode) {
        const std::string path = scratch_.path() + "/" + name;
        fs::create_directory(path);
        give(path, owner, mode);
        return path;
    }
    void plant_puzzle(const std::string& in) {
        const std::string path = in + "/EVIL.RUR";
        scratch_.write(path, rupa_test::blank_puzzle(5, 4, planted_title));
        give(path, planter, 0644);
    }
    rupa_test::ScratchDirectory scratch_;
};

// One user plants a puzzle and a link to the player's ~/.bashrc in a folder both may write
// (no sticky bit); the player saves the puzzle there. The .bashrc stays as it was, and the
// save replaces the link.
TEST_F(PlantedLink, AnotherUsersLinkIsReplacedNotWrittenThrough) {
    const std::string home = folder("home", player, 0700);
    scratch_.write(home + "/.bashrc", bashrc);
    give(home + "/.bashrc", player, 0644);
    const std::string shared = folder("shared", 0, 0777);
    plant_puzzle(shared);
    ASSERT_EQ(chdir(shared.c_str()), 0);
    link_as(planter, "../home/.bashrc", "EVIL.RSR");
    EXPECT_EQ(play(shared, player), keys_ran_out);
    EXPECT_EQ(read_all(home + "/.bashrc"), bashrc);
    expect_save_in_place(shared + "/EVIL.RSR", player);
    // A link of the player's own that leads on to a planted one: the planted one is not
    // followed either, and the player's own name gets the save.
    ASSERT_EQ(unlink("EVIL.RSR"), 0);
    link_as(planter, "../home/.bashrc", ".planted");
    link_as(player, ".planted", "EVIL.RSR");
    EXPECT_EQ(play(shared, player), keys_ran_out);
    EXPECT_EQ(read_all(home + "/.bashrc"), bashrc);
    expect_save_in_place(shared + "/EVIL.RSR", player);
}

// Root plays in a user's folder where the user linked the save name to a root-only file (0600
// in a 0700 folder): that file stays root's and as it was.
TEST_F(PlantedLink, RootDoesNotWriteThroughAUsersLink) {
    const std::string secret = folder("secret", 0, 0700);
    scratch_.write(secret + "/key", "root's\n");
    give(secret + "/key", 0, 0600);
    const std::string theirs = folder("theirs", planter, 0755);
    plant_puzzle(theirs);
    ASSERT_EQ(chdir(theirs.c_str()), 0);
    link_as(planter, secret + "/key", "EVIL.RSR");
    EXPECT_EQ(play(theirs), keys_ran_out);
    EXPECT_EQ(read_all(secret + "/key"), "root's\n");
    expect_save_in_place(theirs + "/EVIL.RSR", 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(secret), fs::directory_iterator()), 1);
}

// The player's own link, in the player's own folder, still writes through to the file it
// names, which stays the player's; root's own link too.
TEST_F(PlantedLink, ThePlayersOwnLinkIsWrittenThrough) {
    for (const uid_t user : {player, uid_t{0}}) {
        SCOPED_TRACE(user == 0 ? "root" : "a user");
        const std::string mine = folder(user == 0 ? "root's" : "mine", user, 0755);
        const std::string saves = folder(user == 0 ? "root's saves" : "saves", user, 0755);
        plant_puzzle(mine);
        scratch_.write(saves + "/evil.rsr", "old\r\n");
        give(saves + "/evil.rsr", user, 0640);
        ASSERT_EQ(chdir(mine.c_str()), 0);
        link_as(user, "../" + fs::path(saves).filename().string() + "/evil.rsr", "EVIL.RSR");
        EXPECT_EQ(play(mine, user), keys_ran_out);
        struct stat about {};
        ASSERT_EQ(lstat("EVIL.RSR", &about), 0);
        EXPECT_TRUE(S_ISLNK(about.st_mode));
        expect_save_in_place(saves + "/evil.rsr", user);
        ASSERT_EQ(stat((saves + "/evil.rsr").c_str(), &about), 0);
        EXPECT_EQ(about.st_mode & 07777, 0640u);
        EXPECT_EQ(std::distance(fs::directory_iterator(saves), fs::directory_iterator()), 1);
    }
}

// The player's own link to the player's file in a folder only root may write: no file can be
// made beside it, so the save writes that file in place; it stays the player's, with its mode.
TEST_F(PlantedLink, ThePlayersOwnLinkIntoAFolderTheyCannotWriteIsWrittenInPlace) {
    const std::string mine = folder("mine", player, 0755);
    const std::string saves = folder("root's saves", 0, 0755);
    plant_puzzle(mine);
    scratch_.write(saves + "/evil.rsr", "old\r\n");
    give(saves + "/evil.rsr", player, 0640);
    struct stat before {};
    ASSERT_EQ(stat((saves + "/evil.rsr").c_str(), &before), 0);
    ASSERT_EQ(chdir(mine.c_str()), 0);
    link_as(player, "../root's saves/evil.rsr", "EVIL.RSR");
    EXPECT_EQ(play(mine, player), keys_ran_out);
    expect_save_in_place(saves + "/evil.rsr", player);
    struct stat after {};
    ASSERT_EQ(stat((saves + "/evil.rsr").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(saves), fs::directory_iterator()), 1);
    ASSERT_EQ(lstat("EVIL.RSR", &after), 0);
    EXPECT_TRUE(S_ISLNK(after.st_mode));
}

#ifdef RUPA_RURTOOL_BIN
// rurtool's forced output follows the same rule: a .non whose title is a command, and a link
// planted under the name its puzzle gets; the importing user's .bashrc stays as it was, and the
// puzzle replaces the link. The user's own link still leads to the file it names.
TEST_F(PlantedLink, RurtoolReplacesAnotherUsersLinkAndFollowsItsUsersOwn) {
    const std::string home = folder("home", player, 0755);
    const std::string shared = folder("shared", 0, 0777);
    const std::string non = shared + "/evil.non";
    scratch_.write(non,
                   "title \"" + planted_title + "\"\nwidth 1\nheight 1\nrows\n1\ncolumns\n1\n");
    give(non, planter, 0644);
    ASSERT_EQ(chdir(shared.c_str()), 0);
    const std::vector<std::string> import = {RUPA_RURTOOL_BIN, "import", "evil.non", "--force"};
    for (const char* chain : {"a planted link", "the user's link to a planted one"}) {
        SCOPED_TRACE(chain);
        scratch_.write(home + "/.bashrc", bashrc);
        give(home + "/.bashrc", player, 0644);
        std::remove("EVIL.RUR");
        if (chain[0] == 'a') {
            link_as(planter, "../home/.bashrc", "EVIL.RUR");
        } else {
            link_as(planter, "../home/.bashrc", ".planted");
            link_as(player, ".planted", "EVIL.RUR");
        }
        EXPECT_EQ(run_in(shared, import, player), 0);
        EXPECT_EQ(read_all(home + "/.bashrc"), bashrc);
        expect_save_in_place(shared + "/EVIL.RUR", player);
        std::remove(".planted");
    }
    std::remove("EVIL.RUR");
    link_as(player, "../home/.bashrc", "EVIL.RUR");
    EXPECT_EQ(run_in(shared, import, player), 0);
    expect_save_in_place(home + "/.bashrc", player);
    struct stat about {};
    ASSERT_EQ(lstat("EVIL.RUR", &about), 0);
    EXPECT_TRUE(S_ISLNK(about.st_mode));
}
#endif

}  // namespace

namespace {

constexpr char in_namespace[] = "RUPA_PLANTED_LINK_IN_NAMESPACE";

// The first range of /etc/subuid or /etc/subgid given to the user (by name or number) that
// holds the spare ids.
std::optional<std::pair<unsigned long, unsigned long>> subordinate_range(const char* file,
                                                                         uid_t user) {
    const passwd* entry = getpwuid(user);
    const std::string name = entry != nullptr ? entry->pw_name : "";
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string owner;
        unsigned long start = 0, count = 0;
        char colon = 0;
        if (!std::getline(fields, owner, ':') || !(fields >> start >> colon >> count) ||
            colon != ':')
            continue;
        if ((owner == name || owner == std::to_string(user)) && count > player)
            return std::make_pair(start, count);
    }
    return std::nullopt;
}

// This program again, as root of a new user namespace in which the user is root and the
// user's subordinate ranges are ids 1 and on; its exit status, or nothing when no such
// namespace can be made here (then the tests run, and skip, as they are).
std::optional<int> run_in_user_namespace(char** argv) {
    const auto users = subordinate_range("/etc/subuid", getuid());
    const auto groups = subordinate_range("/etc/subgid", getuid());
    if (!users || !groups) return std::nullopt;
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return std::nullopt;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        close(ready[0]);
        close(go[1]);
        const char made = unshare(CLONE_NEWUSER) == 0 ? 'y' : 'n';
        char answer = 0;
        if (write(ready[1], &made, 1) != 1 || made != 'y' || read(go[0], &answer, 1) != 1 ||
            answer != 'y')
            _exit(125);
        setenv(in_namespace, "1", 1);
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    close(ready[1]);
    close(go[0]);
    char made = 0;
    const std::string pid = std::to_string(child);
    const bool mapped =
        read(ready[0], &made, 1) == 1 && made == 'y' &&
        run_in(".", {"newuidmap", pid, "0", std::to_string(getuid()), "1", "1",
                     std::to_string(users->first), std::to_string(users->second)}) == 0 &&
        run_in(".", {"newgidmap", pid, "0", std::to_string(getgid()), "1", "1",
                     std::to_string(groups->first), std::to_string(groups->second)}) == 0;
    const char answer = mapped ? 'y' : 'n';
    const bool told = write(go[1], &answer, 1) == 1;
    close(ready[0]);
    close(go[1]);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return std::nullopt;
    if (!mapped || !told) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (geteuid() != 0 && std::getenv(in_namespace) == nullptr) {
        if (const std::optional<int> status = run_in_user_namespace(argv)) return *status;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
