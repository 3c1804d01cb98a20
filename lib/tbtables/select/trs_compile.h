// The row-selector compiler's shared state: the compile context (input streams with the include
// stack, the ring of the characters last read for error messages, the error text, the parse tree
// and the record being built) and the entry points of its parts: token reader (trslex.cpp), parser
// (trsparse.cpp) and code generation (trsgen.cpp).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "selectors.h"

namespace vos {
struct TextStream;
}

namespace tbl {

enum TrsToken {
    TK_NOT,
    TK_COMMA,
    TK_COLON,
    TK_EQUALS,
    TK_END,
    TK_OPEN,
    TK_INCLUDE,
    TK_NUM,
    TK_MASK,
    TK_CLOSE,
    TK_SEMI,
    TK_STR,
    TK_ERROR,
};

inline constexpr int kTrsEndOfStream = -1;  // the end-of-stream mark in the ring
inline constexpr int kTrsMaxIncludes = 8;
inline constexpr int kTrsMaxNodes = 120;  // 600 integers of 5 each
inline constexpr int kTrsMaxParserStates = 64;
inline constexpr int kTrsMaxToken = 1023;
// Parser result for an expression that can hold for no row (the negation of an empty one).
inline constexpr int kTrsFalse = -1;

// One parse-tree node.  left and right are nodes (0 = none); a comparison's values are va and vb;
// a COLUMN node holds its column, or row_number for a condition on the row number.
struct TrsNode {
    int op = 0;
    int instr = -1;
    int left = 0;
    int right = 0;
    int parent = 0;
    int va = 0;
    int vb = 0;
    ColumnDescriptor* col = nullptr;
    bool row_number = false;
};

// One input stream: the selector text or an include file, read one character at a time.
struct TrsStream {
    vos::TextStream* ts = nullptr;
    std::string line;
    std::size_t pos = 0;
    bool ended = false;
    int pushed = 0;
    bool has_pushed = false;
};

struct TrsContext {
    TableDescriptor* tp = nullptr;
    std::vector<TrsStream> streams;  // [0] the selector text, then the open include files
    // The last 32 characters read, and one more so that a character given back leaves 32.
    std::array<int, 33> ring{};
    int ringpos = 0;
    int ringcount = 0;
    std::string errtext = "syntax error";
    std::vector<TrsNode> nodes = std::vector<TrsNode>(1);  // node 0 is "none"
    RowSelectorCode* code = nullptr;
    bool selects_nothing = false;  // the whole selector reduced to "no row"

    TrsContext() = default;
    TrsContext(const TrsContext&) = delete;
    TrsContext& operator=(const TrsContext&) = delete;
    ~TrsContext();  // closes every stream still open
};

// Token reader (trslex.cpp).
int trstok(TrsContext& c, int& value);
int trslex(TrsContext& c, int& value);
void trs_open_text(TrsContext& c, std::string_view text);
[[noreturn]] void trserr(TrsContext& c);
// The characters last read, in reading order, without the very last one.
std::string trs_last_read(const TrsContext& c);

// Parser (trsparse.cpp): the root (an END node), or 0 after an error.
int trs_parse(TrsContext& c);

// Code generation (trsgen.cpp): fills c.code from the tree under root.
void trs_gencode(TrsContext& c, int root);

}  // namespace tbl
