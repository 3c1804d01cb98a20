// The shared pieces of the C entry points' pattern (c_call.h): recording a trapped error, refusing
// null handles, and the reusable string buffers.
#include "c_call.h"

#include <memory>
#include <new>
#include <stdexcept>

namespace zbind {

// Has to be called from inside a catch block: the bare throw raises the exception in flight again
// so that its type picks the clause, and with none in flight it would end the process. vos::Error
// keeps its own code, while everything else is posted under code 1. The bad_alloc clause stands
// before std::exception, its base, which would otherwise take it.
void record_caught_error() {
    try {
        throw;
    } catch (const vos::Error& e) {
        // Normally raise_error has recorded this error already; one thrown directly is recorded here.
        if (vos::pending_error_code() != e.code || vos::pending_error_message() != e.what())
            vos::post_error(e.code, e.what());
    } catch (const std::bad_alloc&) { vos::post_error(1, vos::kOutOfMemory); } catch (const std::exception& e) {
        vos::post_error(1, e.what());
    } catch (...) { vos::post_error(1, "unknown error"); }
}

// Entry "abc" with what "table" reports "abc:  null table handle"; "array" is the one word that
// gets no " handle" after it.
void null_handle(const char* entry, const char* what) {
    std::string text = std::string(entry) + ":  null " + what;
    if (std::string_view(what) != "array") text += " handle";
    tbl::tb_error(tbl::ERR_GENERAL, text);
}

namespace {
// One thread (the library is not re-entrant), so plain process-wide buffers.
std::string g_text[4];
// These vectors grow and are never shrunk, so repeated calls reuse both the slots and the capacity
// of the strings in them.
std::vector<std::string> g_slots[4];
}  // namespace

// Only the low two bits of k count, so 4 names the same buffer as 0. A second call with the same k
// empties the text the first one handed out, so texts needed together must use different numbers.
std::string& text_buffer(int k) {
    std::string& s = g_text[k & 3];
    s.clear();
    return s;
}

// Raised when a slot allocation fails. A null pointer alone does not prove that, since text_slots
// may also return null for a count of 0 on a vector that is still empty.
bool g_slots_short = false;

// Hands out n empty strings, valid until a later call with the same k clears them or grows the
// vector and moves them. A negative n counts as 0.
std::string* text_slots(int k, std::int64_t n) {
    std::vector<std::string>& v = g_slots[k & 3];
    if (n < 0) n = 0;
    if (static_cast<std::size_t>(n) > v.size()) {
        try {
            v.resize(static_cast<std::size_t>(n));
        } catch (const std::bad_alloc&) {
            g_slots_short = true;
            return nullptr;
        }
    }
    // Slots past n keep their old texts, so a caller must not read beyond the count it asked for.
    for (std::int64_t i = 0; i < n; ++i) v[i].clear();
    return v.data();
}

// At least one flag is provided even for a count of 0 or less, so null here means only that memory
// ran out. Growing set k frees its old array, and pointers from earlier calls with it.
bool* bool_slots(int k, std::int64_t n) {
    static std::unique_ptr<bool[]> flags[4];
    static std::int64_t size[4] = {0, 0, 0, 0};
    k &= 3;
    if (n < 1) n = 1;
    if (n > size[k]) {
        try {
            flags[k].reset(new bool[static_cast<std::size_t>(n)]);
        } catch (const std::bad_alloc&) {
            g_slots_short = true;
            return nullptr;
        }
        // Set only after the allocation succeeds: if 50 flags are refused while 10 are held, the
        // old array and its size of 10 still agree and serve later small requests.
        size[k] = n;
    }
    // Reused flags are reset so that an entry the routine leaves untouched reads as false, not as
    // the previous call's answer.
    std::fill(flags[k].get(), flags[k].get() + n, false);
    return flags[k].get();
}

// Copies the caller's texts into set k, each cut to maxch characters: "velocity" with maxch 3
// becomes "vel". A null texts array yields n empty strings.
std::string* in_slots(int k, const char* const* texts, std::int64_t n, int maxch) {
    std::string* slots = text_slots(k, n);
    if (!texts || !slots) return slots;
    // The clamp comes before the cast because a negative maxch would turn into a huge unsigned
    // limit and cut nothing; here it gives empty texts.
    const std::size_t limit = static_cast<std::size_t>(std::max(maxch, 0));
    for (std::int64_t i = 0; i < n; ++i) {
        std::string_view s = in(texts[i]);
        slots[i].assign(s.substr(0, std::min(s.size(), limit)));
    }
    return slots;
}

// The way back from in_slots: each text has its own destination and the same maxch. With either
// array null, nothing is written.
void out_slots(const std::string* slots, char* const* texts, std::int64_t n, int maxch) {
    if (!texts || !slots) return;
    for (std::int64_t i = 0; i < n; ++i) out(slots[i], texts[i], maxch);
}

}  // namespace zbind

// The codes c_tables.h names for C callers are the library's own.
constexpr bool same(int c_code, int code) { return c_code == code; }
// C callers pass these codes as plain numbers, so a value changed on one side only stops the build
// here.
static_assert(same(C_TBL_READ_ONLY, tbl::READ_ONLY) && same(C_TBL_READ_WRITE, tbl::READ_WRITE) &&
              same(C_TBL_NEW_FILE, tbl::NEW_FILE) && same(C_TBL_TEMP_FILE, tbl::TEMP_FILE) &&
              same(C_TBL_NEW_COPY, tbl::NEW_COPY));
static_assert(same(C_TBL_TYPE_S_ROW, tbl::TBL_TYPE_S_ROW) && same(C_TBL_TYPE_S_COL, tbl::TBL_TYPE_S_COL) &&
              same(C_TBL_TYPE_TEXT, tbl::TBL_TYPE_TEXT) && same(C_TBL_TYPE_FITS, tbl::TBL_TYPE_FITS) &&
              same(C_TBL_SUBTYPE_UNKNOWN, tbl::TBL_SUBTYPE_UNKNOWN) &&
              same(C_TBL_SUBTYPE_SIMPLE_TEXT, tbl::TBL_SUBTYPE_SIMPLE_TEXT) &&
              same(C_TBL_SUBTYPE_EXPLICIT_TEXT, tbl::TBL_SUBTYPE_EXPLICIT_TEXT) &&
              same(C_TBL_SUBTYPE_ASCII, tbl::TBL_SUBTYPE_ASCII) &&
              same(C_TBL_SUBTYPE_BINTABLE, tbl::TBL_SUBTYPE_BINTABLE) &&
              same(C_TBL_SUBTYPE_IMAGE, tbl::TBL_SUBTYPE_IMAGE));
static_assert(same(C_TBL_ROWLEN, tbl::TBL_ROWLEN) && same(C_TBL_INCR_ROWLEN, tbl::TBL_INCR_ROWLEN) &&
              same(C_TBL_ALLROWS, tbl::TBL_ALLROWS) && same(C_TBL_INCR_ALLROWS, tbl::TBL_INCR_ALLROWS) &&
              same(C_TBL_WHTYPE, tbl::TBL_WHTYPE) && same(C_TBL_MAXPAR, tbl::TBL_MAXPAR) &&
              same(C_TBL_MAXCOLS, tbl::TBL_MAXCOLS) && same(C_TBL_ROWLEN_CHAR, tbl::TBL_ROWLEN_CHAR) &&
              same(C_TBL_SUBTYPE, tbl::TBL_SUBTYPE) && same(C_TBL_NROWS, tbl::TBL_NROWS) &&
              same(C_TBL_NCOLS, tbl::TBL_NCOLS) && same(C_TBL_ROWLEN_USED, tbl::TBL_ROWLEN_USED) &&
              same(C_TBL_NPAR, tbl::TBL_NPAR) && same(C_TBL_ROWLEN_CHAR_USED, tbl::TBL_ROWLEN_CHAR_USED) &&
              same(C_TBL_VERSION, tbl::TBL_VERSION) && same(C_TBL_ADVICE, tbl::TBL_ADVICE) &&
              same(C_TBL_BUFSIZE, tbl::TBL_BUFSIZE) && same(C_TBL_DATA_SIZE, tbl::TBL_DATA_SIZE));
static_assert(same(C_TBL_COL_NAME, tbl::TBL_COL_NAME) && same(C_TBL_COL_UNITS, tbl::TBL_COL_UNITS) &&
              same(C_TBL_COL_FMT, tbl::TBL_COL_FMT) && same(C_TBL_COL_DATATYPE, tbl::TBL_COL_DATATYPE) &&
              same(C_TBL_COL_NUMBER, tbl::TBL_COL_NUMBER) && same(C_TBL_COL_FMTLEN, tbl::TBL_COL_FMTLEN) &&
              same(C_TBL_COL_LENDATA, tbl::TBL_COL_LENDATA));
static_assert(same(C_TBL_TY_BOOL, tbl::TY_BOOL) && same(C_TBL_TY_CHAR, tbl::TY_CHAR) &&
              same(C_TBL_TY_SHORT, tbl::TY_SHORT) && same(C_TBL_TY_INT, tbl::TY_INT) &&
              same(C_TBL_TY_REAL, tbl::TY_REAL) && same(C_TBL_TY_DOUBLE, tbl::TY_DOUBLE));
static_assert(same(C_TBL_ERR_GENERAL, tbl::ERR_GENERAL) && same(C_TBL_ERR_IOMODE, tbl::ERR_IOMODE) &&
              same(C_TBL_ERR_READONLY, tbl::ERR_READONLY) &&
              same(C_TBL_ERR_TYPE_AFTER_OPEN, tbl::ERR_TYPE_AFTER_OPEN) &&
              same(C_TBL_ERR_NOT_OPEN, tbl::ERR_NOT_OPEN) && same(C_TBL_ERR_BAD_SET_PARAM, tbl::ERR_BAD_SET_PARAM) &&
              same(C_TBL_ERR_BAD_GET_PARAM, tbl::ERR_BAD_GET_PARAM) &&
              same(C_TBL_ERR_BAD_DATATYPE, tbl::ERR_BAD_DATATYPE) && same(C_TBL_ERR_BEYOND_EOF, tbl::ERR_BEYOND_EOF) &&
              same(C_TBL_ERR_PARAM_NOT_FOUND, tbl::ERR_PARAM_NOT_FOUND) &&
              same(C_TBL_ERR_PUT_COMMENT, tbl::ERR_PUT_COMMENT) &&
              same(C_TBL_ERR_NUMERIC_COMMENT, tbl::ERR_NUMERIC_COMMENT));
// The undefined values, bit for bit.
static_assert(C_INDEFD == vos::INDEFD && C_INDEFR == vos::INDEFR && C_INDEFI == vos::INDEFI && C_INDEFS == vos::INDEFS);
// The comparison above converts float to double and so cannot notice a constant of the wrong type;
// the types are checked separately.
static_assert(std::is_same_v<decltype(C_INDEFD), double> && std::is_same_v<decltype(C_INDEFR), float>);
