// A rebuilt binary table and a written-back text table replace the file the table's name
// designates: permission bits kept, a symbolic link left in place with its target replaced, the
// new file synced before the rename and the directory after it.
#include <sys/stat.h>

#include "../vos/sync_log.h"
#include "tb_test_util.h"
#include "row_tables.h"

using namespace tbl;
namespace fs = std::filesystem;

namespace {

// A row-ordered table of one int column a holding k in row k.
void make_table(const std::string& path, int nrows) {
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    ColumnDescriptor* a;
    tbcdef1(tp, a, "a", "", "", TY_INT, 1);
    tbtcre(tp);
    for (int k = 1; k <= nrows; ++k) {
        int row;
        tbswer(tp, k, row);
        tbeppi(tp, a, tbxoff(tp, k) + a->offset, k, k);
    }
    tbtclo(tp);
}

int cell(TableDescriptor* tp, int row) {
    int v;
    ColumnDescriptor* cp = column_at(tp, 1);
    tbegpi(tp, cp, tbxoff(tp, row) + cp->offset, row, v);
    return v;
}

unsigned mode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(RebuildReplace, KeepsModeFollowsLinksAndSyncs) {
    tbtest::TempDir dir;
    const std::string real = fs::canonical(dir.path).string();
    fs::create_directory(dir / "data");
    const std::string target = real + "/data/t.tab";
    // The table is reached directly, through a relative link in another directory, and through a
    // link to a link.
    fs::create_symlink("data/t.tab", dir / "rel.tab");
    fs::create_symlink("rel.tab", dir / "chain.tab");
    for (const std::string& name : {target, dir / "rel.tab", dir / "chain.tab"}) {
        SCOPED_TRACE(name);
        make_table(target, 20);
        ::chmod(target.c_str(), 0664);
        TableDescriptor* tp = tbtopn(name, READ_WRITE, nullptr);
        synclog::SyncLog log;
        tbtchs(tp, 12, 9, -1, -1);  // more header room: the file is rebuilt
        EXPECT_EQ(log.check_replacement(target, real + "/data"), "");
        // The table keeps working on the new file.
        int row;
        tbswer(tp, 21, row);
        tbeppi(tp, column_at(tp, 1), tbxoff(tp, 21) + column_at(tp, 1)->offset, 21, 21);
        tbtclo(tp);
        EXPECT_EQ(mode_of(target), 0664u);
        EXPECT_TRUE(fs::is_symlink(dir / "rel.tab"));
        EXPECT_TRUE(fs::is_symlink(dir / "chain.tab"));
        EXPECT_EQ(fs::read_symlink(dir / "rel.tab"), "data/t.tab");
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "data")) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"t.tab"});

        tp = tbtopn(dir / "chain.tab", READ_ONLY, nullptr);
        EXPECT_EQ(tp->maxpar, 12);
        EXPECT_EQ(tp->nrows, 21);
        for (int k = 1; k <= 21; ++k) ASSERT_EQ(cell(tp, k), k);
        tbtclo(tp);
    }
}

TEST(RebuildReplace, TextWriteBackSyncsBeforeAndAfterTheRename) {
    tbtest::TempDir dir;
    const std::string real = fs::canonical(dir.path).string();
    const std::string path = real + "/t.txt";
    tbtest::write_file(path, "1 2\n3 4\n");
    fs::create_symlink("t.txt", dir / "link.txt");
    ::chmod(path.c_str(), 0604);
    TableDescriptor* tp = tbtopn(dir / "link.txt", READ_WRITE, nullptr);
    ASSERT_EQ(tp->type, TBL_TYPE_TEXT);
    tp->modified = true;
    synclog::SyncLog log;
    tbtclo(tp);
    EXPECT_EQ(log.check_replacement(path, real), "");
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(mode_of(path), 0604u);
    EXPECT_EQ(tbtest::read_file(path), " 1  2\n 3  4\n");
}
