// Our own implementation of the interpreter's array interface, for running
// plug-ins inside C++ tests. Arrays are column-major, complex data is split
// into real and imaginary blocks, numeric arrays are created zero-filled,
// mexErrMsgTxt ends the call by throwing host::MexError, memory from
// mxCalloc and arrays not handed back are released after the call, and
// mexAtExit routines run when the plug-in is unloaded.
#include "host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <set>

#ifndef HOST_PLUGIN_DIR
// Plug-ins are opened as plugin_dir() + "/" + name + ".so".
#define HOST_PLUGIN_DIR "."
#endif

// Holds at least two dims. Element data sits in separate real and imaginary blocks released with
// std::free. For sparse arrays, ir has nzmax row indices and jc has n + 1 column starts. Arrays in
// cells are owned and destroyed with their container.
struct mxArray {
  mxClassID cls = mxDOUBLE_CLASS;
  std::vector<mwSize> dims{0, 0};
  bool complex = false;
  bool sparse = false;
  void* re = nullptr;  // calloc'ed element blocks
  void* im = nullptr;
  std::vector<mwIndex> ir, jc;  // sparse structure
  mwSize nzmax = 0;
  std::vector<mxArray*> cells;  // owned
  std::string classname;
};

namespace {

// Bytes per element; cells and structs store pointers. Unlisted classes get 0.
size_t class_size(mxClassID c) {
  switch (c) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
    case mxINT8_CLASS: case mxUINT8_CLASS: case mxLOGICAL_CLASS: case mxCHAR_CLASS: return 1;
    case mxCELL_CLASS: case mxSTRUCT_CLASS: return sizeof(mxArray*);
    default: return 0;
  }
}

// Product of the dims: an empty list gives 1, and any zero dim gives 0.
size_t count_of(const std::vector<mwSize>& d) {
  size_t n = 1;
  for (mwSize x : d) n *= static_cast<size_t>(x);
  return n;
}

// Per-call state: everything made during the call that the host releases
// afterwards unless it was handed back.
struct CallState {
  // Arrays made during the call that are not yet destroyed, placed in a cell or returned as
  // outputs.
  std::set<mxArray*> temps;
  // Blocks from mxCalloc, mxMalloc and mxRealloc not yet passed to mxFree; they are freed after
  // the call.
  std::set<void*> blocks;
  host::Result* result = nullptr;
  std::string plugin;
};
CallState* g_call = nullptr;

struct Plugin {
  void* handle = nullptr;
  void (*entry)(int, mxArray**, int, const mxArray**) = nullptr;
  const char* (*version)() = nullptr;
  std::vector<void (*)()> exit_fns;
};
// One entry per plug-in name; load fills it and unload erases it.
std::map<std::string, Plugin>& plugins() {
  static std::map<std::string, Plugin> p;
  return p;
}
std::string& plugin_dir() {
  static std::string d = HOST_PLUGIN_DIR;
  return d;
}

// Empties the array but does not delete it; each owned cell is destroyed recursively.
void free_data(mxArray* a) {
  std::free(a->re);
  std::free(a->im);
  a->re = a->im = nullptr;
  for (mxArray* c : a->cells) mxDestroyArray(c);
  a->cells.clear();
}

// Drops trailing 1s beyond the second dim and pads to two, so {3, 4, 1, 1} becomes {3, 4}, {5}
// becomes {5, 1} and {} becomes {1, 1}. A negative size yields null. Numeric blocks are
// zero-filled with room for at least one element, so an empty array still has a data pointer.
mxArray* make(mxClassID cls, std::vector<mwSize> dims, bool cplx) {
  while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
  if (dims.size() < 2) dims.resize(2, 1);
  for (mwSize d : dims)
    if (d < 0) return nullptr;
  auto* a = new mxArray;
  a->cls = cls;
  a->dims = dims;
  a->complex = cplx;
  size_t n = count_of(dims), es = class_size(cls);
  if (cls == mxCELL_CLASS || cls == mxSTRUCT_CLASS) {
    a->cells.assign(n, nullptr);
  } else {
    a->re = std::calloc(n ? n : 1, es);
    if (cplx) a->im = std::calloc(n ? n : 1, es);
    if (!a->re || (cplx && !a->im)) {  // out of memory: no array
      free_data(a);
      delete a;
      return nullptr;
    }
  }
  if (g_call) g_call->temps.insert(a);
  return a;
}

template <class T>
double as_double(const void* p) {
  return static_cast<double>(*static_cast<const T*>(p));
}

}  // namespace

extern "C" {

size_t mxGetM(const mxArray* a) { return static_cast<size_t>(a->dims[0]); }
// Product of every dim after the first, so 2 x 3 x 4 gives 12.
size_t mxGetN(const mxArray* a) {
  size_t n = 1;
  for (size_t i = 1; i < a->dims.size(); ++i) n *= static_cast<size_t>(a->dims[i]);
  return n;
}
mwSize mxGetNumberOfDimensions(const mxArray* a) { return static_cast<mwSize>(a->dims.size()); }
const mwSize* mxGetDimensions(const mxArray* a) { return a->dims.data(); }
size_t mxGetNumberOfElements(const mxArray* a) { return count_of(a->dims); }
size_t mxGetElementSize(const mxArray* a) { return class_size(a->cls); }
mxClassID mxGetClassID(const mxArray* a) { return a->cls; }
const char* mxGetClassName(const mxArray* a) {
  switch (a->cls) {
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    case mxCHAR_CLASS: return "char";
    case mxLOGICAL_CLASS: return "logical";
    case mxCELL_CLASS: return "cell";
    case mxSTRUCT_CLASS: return "struct";
    default: return "unknown";
  }
}
bool mxIsDouble(const mxArray* a) { return a->cls == mxDOUBLE_CLASS; }
bool mxIsSingle(const mxArray* a) { return a->cls == mxSINGLE_CLASS; }
bool mxIsInt32(const mxArray* a) { return a->cls == mxINT32_CLASS; }
bool mxIsUint8(const mxArray* a) { return a->cls == mxUINT8_CLASS; }
bool mxIsChar(const mxArray* a) { return a->cls == mxCHAR_CLASS; }
bool mxIsCell(const mxArray* a) { return a->cls == mxCELL_CLASS; }
bool mxIsStruct(const mxArray* a) { return a->cls == mxSTRUCT_CLASS; }
bool mxIsLogical(const mxArray* a) { return a->cls == mxLOGICAL_CLASS; }
bool mxIsNumeric(const mxArray* a) { return a->cls >= mxDOUBLE_CLASS && a->cls <= mxUINT64_CLASS; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }
bool mxIsComplex(const mxArray* a) { return a->complex; }
bool mxIsEmpty(const mxArray* a) { return mxGetNumberOfElements(a) == 0; }

double* mxGetPr(const mxArray* a) { return static_cast<double*>(a->re); }
double* mxGetPi(const mxArray* a) { return static_cast<double*>(a->im); }
void* mxGetData(const mxArray* a) { return a->re; }
void* mxGetImagData(const mxArray* a) { return a->im; }

// Converts the first element to double. Returns 0 without a data block, or for an empty dense
// array.
double mxGetScalar(const mxArray* a) {
  if (!a->re || (mxGetNumberOfElements(a) == 0 && !a->sparse)) return 0;
  switch (a->cls) {
    case mxDOUBLE_CLASS: return as_double<double>(a->re);
    case mxSINGLE_CLASS: return as_double<float>(a->re);
    case mxINT8_CLASS: return as_double<int8_t>(a->re);
    case mxUINT8_CLASS: case mxLOGICAL_CLASS: return as_double<uint8_t>(a->re);
    case mxCHAR_CLASS: return as_double<char>(a->re);
    case mxINT16_CLASS: return as_double<int16_t>(a->re);
    case mxUINT16_CLASS: return as_double<uint16_t>(a->re);
    case mxINT32_CLASS: return as_double<int32_t>(a->re);
    case mxUINT32_CLASS: return as_double<uint32_t>(a->re);
    case mxINT64_CLASS: return as_double<int64_t>(a->re);
    case mxUINT64_CLASS: return as_double<uint64_t>(a->re);
    default: return 0;
  }
}

// Copies at most buflen - 1 bytes, one per element in column-major order, and terminates the text.
// Returns 1 when truncated or not char: "abcd" with buflen 3 gives "ab" and 1.
int mxGetString(const mxArray* a, char* buf, mwSize buflen) {
  if (buflen <= 0) return 1;
  if (a->cls != mxCHAR_CLASS) {
    buf[0] = 0;
    return 1;
  }
  size_t n = mxGetNumberOfElements(a);
  size_t k = std::min(n, static_cast<size_t>(buflen - 1));
  std::memcpy(buf, a->re, k);
  buf[k] = 0;
  return k < n ? 1 : 0;
}

// The buffer comes from mxCalloc, so its zeroed last byte ends the text. During a call the host
// frees it afterwards unless it was passed to mxFree.
char* mxArrayToString(const mxArray* a) {
  if (a->cls != mxCHAR_CLASS) return nullptr;
  size_t n = mxGetNumberOfElements(a);
  char* s = static_cast<char*>(mxCalloc(n + 1, 1));
  std::memcpy(s, a->re, n);
  return s;
}

// Pointers into the array's vectors, valid until the array is destroyed; dense arrays have empty
// vectors.
mwIndex* mxGetIr(const mxArray* a) { return const_cast<mwIndex*>(a->ir.data()); }
mwIndex* mxGetJc(const mxArray* a) { return const_cast<mwIndex*>(a->jc.data()); }
mwSize mxGetNzmax(const mxArray* a) { return a->nzmax; }

// An index out of range throws std::out_of_range.
mxArray* mxGetCell(const mxArray* a, mwIndex i) { return a->cells.at(static_cast<size_t>(i)); }
// Destroys the previous occupant and takes ownership of value. Removing value from temps keeps the
// after-call cleanup from freeing it a second time.
void mxSetCell(mxArray* a, mwIndex i, mxArray* value) {
  mxArray*& slot = a->cells.at(static_cast<size_t>(i));
  if (slot) mxDestroyArray(slot);
  slot = value;
  if (g_call) g_call->temps.erase(value);
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag) {
  return make(mxDOUBLE_CLASS, {m, n}, flag == mxCOMPLEX);
}
mxArray* mxCreateDoubleScalar(double value) {
  mxArray* a = make(mxDOUBLE_CLASS, {1, 1}, false);
  *static_cast<double*>(a->re) = value;
  return a;
}
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity flag) {
  return make(cls, {m, n}, flag == mxCOMPLEX);
}
// Zero-filled as well, since it goes through make.
mxArray* mxCreateUninitNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity flag) {
  return make(cls, {m, n}, flag == mxCOMPLEX);
}
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID cls, mxComplexity flag) {
  // A negative ndim gives no dims, which make turns into 1 x 1.
  std::vector<mwSize> d(dims, dims + std::max<mwSize>(ndim, 0));
  return make(cls, d, flag == mxCOMPLEX);
}
// Creates only sparse storage: make's one-element block is replaced by nzmax values. Because every
// jc entry is 0, each column starts out empty.
mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity flag) {
  if (nzmax < 1) nzmax = 1;
  if (m < 0 || n < 0) return nullptr;
  // Sparse storage only: no m x n dense block is made on the way.
  mxArray* a = make(mxDOUBLE_CLASS, {0, 0}, false);
  if (!a) return nullptr;
  a->dims = {m, n};
  std::free(a->re);
  a->sparse = true;
  a->complex = flag == mxCOMPLEX;
  a->nzmax = nzmax;
  a->re = std::calloc(static_cast<size_t>(nzmax), sizeof(double));
  if (a->complex) a->im = std::calloc(static_cast<size_t>(nzmax), sizeof(double));
  a->ir.assign(static_cast<size_t>(nzmax), 0);
  a->jc.assign(static_cast<size_t>(n) + 1, 0);
  return a;
}
// 1 x n, or 0 x 0 for an empty string; the stored characters have no terminator.
mxArray* mxCreateString(const char* str) {
  size_t n = std::strlen(str);
  mxArray* a = make(mxCHAR_CLASS, {n ? 1 : 0, static_cast<mwSize>(n)}, false);
  std::memcpy(a->re, str, n);
  return a;
}
// Each string fills a row of an m x w array, where w is the longest length, with shorter rows
// padded by spaces. Element (i, j) is at i + j m, so {"ab", "c"} is stored as 'a', 'c', 'b', ' '.
mxArray* mxCreateCharMatrixFromStrings(mwSize m, const char** str) {
  size_t w = 0;
  for (mwSize i = 0; i < m; ++i) w = std::max(w, std::strlen(str[i]));
  mxArray* a = make(mxCHAR_CLASS, {m, static_cast<mwSize>(w)}, false);
  char* d = static_cast<char*>(a->re);
  for (mwSize i = 0; i < m; ++i) {
    size_t len = std::strlen(str[i]);
    for (size_t j = 0; j < w; ++j) d[i + j * static_cast<size_t>(m)] = j < len ? str[i][j] : ' ';
  }
  return a;
}
mxArray* mxCreateCellMatrix(mwSize m, mwSize n) { return make(mxCELL_CLASS, {m, n}, false); }

// Deep copy: the struct copy brings dims, class and sparse indices, then the data gets fresh
// blocks of the element count (nzmax if sparse) times the element size. Both factors are at least
// 1, matching make. Nested copies belong to b, so only b stays in temps.
mxArray* mxDuplicateArray(const mxArray* a) {
  auto* b = new mxArray(*a);
  size_t n = a->sparse ? static_cast<size_t>(a->nzmax) : count_of(a->dims);
  size_t bytes = std::max<size_t>(n, 1) * std::max<size_t>(class_size(a->cls), 1);
  b->re = b->im = nullptr;
  b->cells.clear();
  if (a->re) {
    b->re = std::malloc(bytes);
    std::memcpy(b->re, a->re, bytes);
  }
  if (a->im) {
    b->im = std::malloc(bytes);
    std::memcpy(b->im, a->im, bytes);
  }
  for (mxArray* c : a->cells) b->cells.push_back(c ? mxDuplicateArray(c) : nullptr);
  for (mxArray* c : b->cells)
    if (g_call) g_call->temps.erase(c);
  if (g_call) g_call->temps.insert(b);
  return b;
}

// Null is ignored. Leaving temps first stops the after-call cleanup from freeing the array again.
void mxDestroyArray(mxArray* a) {
  if (!a) return;
  if (g_call) g_call->temps.erase(a);
  free_data(a);
  delete a;
}

// Zero sizes become 1 so each call returns a distinct block.
void* mxCalloc(size_t n, size_t size) {
  void* p = std::calloc(n ? n : 1, size ? size : 1);
  if (p && g_call) g_call->blocks.insert(p);
  return p;
}
void* mxMalloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (p && g_call) g_call->blocks.insert(p);
  return p;
}
// The old pointer is untracked first because realloc may move or free it.
void* mxRealloc(void* ptr, size_t size) {
  if (g_call) g_call->blocks.erase(ptr);
  void* p = std::realloc(ptr, size ? size : 1);
  if (p && g_call) g_call->blocks.insert(p);
  return p;
}
void mxFree(void* ptr) {
  if (!ptr) return;
  if (g_call) g_call->blocks.erase(ptr);
  std::free(ptr);
}

// Formats into a 1024-byte buffer first. Longer text is formatted again from the va_copy, because
// a va_list cannot be reused after vsnprintf. During a call the text goes to result->console,
// otherwise to stdout. A format error returns a negative count and prints nothing.
int mexPrintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char small[1024];
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  std::string s;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    s = small;
  } else if (n >= 0) {
    s.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(s.data(), s.size(), fmt, ap2);
    s.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  va_end(ap);
  if (g_call && g_call->result)
    g_call->result->console += s;
  else
    std::fputs(s.c_str(), stdout);
  return n;
}

// The throw unwinds out of mexFunction; call catches it and records the message.
void mexErrMsgTxt(const char* msg) { throw host::MexError(msg ? msg : ""); }

// The message is cut at 2047 characters, and the identifier is ignored.
void mexErrMsgIdAndTxt(const char* /*id*/, const char* fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  throw host::MexError(buf);
}

// Routed through mexPrintf, so during a call the warning lands in the captured console text.
void mexWarnMsgTxt(const char* msg) { mexPrintf("warning: %s\n", msg); }

// Nothing is evaluated: the text is recorded in result->evals and 0 is returned.
int mexEvalString(const char* expr) {
  if (g_call && g_call->result) g_call->result->evals.emplace_back(expr);
  return 0;
}

// Outside a call this returns 1 and registers nothing. The map entry already exists because call
// loaded the plug-in.
int mexAtExit(void (*fcn)(void)) {
  if (!g_call) return 1;
  auto& fns = plugins()[g_call->plugin].exit_fns;
  fns.clear();  // as the interpreter: one exit routine per module
  fns.push_back(fcn);
  return 0;
}

}  // extern "C"

namespace host {

// Affects only later loads of names not already loaded.
void set_plugin_dir(const std::string& dir) { plugin_dir() = dir; }

// Opens each name once and caches it. RTLD_NOW makes unresolved symbols fail here instead of at
// first use. On a dlopen failure the entry keeps a null handle, so the next load tries again.
// mexVersion is optional.
static Plugin& load(const std::string& name) {
  auto& p = plugins()[name];
  if (p.handle) return p;
  std::string path = plugin_dir() + "/" + name + ".so";
  p.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!p.handle) throw std::runtime_error("cannot load plug-in " + path + ": " + dlerror());
  p.entry = reinterpret_cast<void (*)(int, mxArray**, int, const mxArray**)>(dlsym(p.handle, "mexFunction"));
  p.version = reinterpret_cast<const char* (*)()>(dlsym(p.handle, "mexVersion"));
  if (!p.entry) throw std::runtime_error("plug-in " + name + " has no mexFunction");
  return p;
}

// Loads the plug-in, refuses to nest, and runs mexFunction with g_call set. Outputs are then
// handed over in r.out, and everything else made during the call is released. After a MexError,
// r.raised and r.error are set and any outputs are destroyed with the other temporaries.
Result call(const std::string& name, int nlhs, const std::vector<const mxArray*>& in) {
  Plugin& p = load(name);
  Result r;
  CallState state;
  state.result = &r;
  state.plugin = name;
  if (g_call) throw std::logic_error("nested plug-in call");
  g_call = &state;
  // At least one slot, so a plug-in called with nlhs == 0 can still write plhs[0].
  std::vector<mxArray*> plhs(static_cast<size_t>(std::max(nlhs, 1)), nullptr);
  std::vector<const mxArray*> prhs(in);
  try {
    p.entry(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
  } catch (const MexError& e) {
    r.raised = true;
    r.error = e.what();
  } catch (...) {
    // g_call is cleared before rethrowing so later calls are not refused as nested.
    g_call = nullptr;
    throw;  // anything else escaping mexFunction would end the interpreter
  }
  g_call = nullptr;
  if (!r.raised) {
    for (int i = 0; i < nlhs; ++i) {
      // Taking each output out of temps keeps the cleanup below from destroying it.
      state.temps.erase(plhs[static_cast<size_t>(i)]);
      r.out.emplace_back(plhs[static_cast<size_t>(i)]);
    }
    // An output assigned with nlhs == 0 goes to `ans`.
    if (nlhs == 0 && plhs[0]) {
      state.temps.erase(plhs[0]);
      r.out.emplace_back(plhs[0]);
    }
  }
  // Destroys every array still in temps, iterating over a copy of the set. Blocks are freed
  // directly, so pointers to them from the call become invalid.
  for (mxArray* a : std::vector<mxArray*>(state.temps.begin(), state.temps.end())) mxDestroyArray(a);
  for (void* b : state.blocks) std::free(b);
  return r;
}

// Runs the exit routines with g_call null, closes the library and forgets the entry, so the next
// call loads the plug-in anew.
void unload(const std::string& name) {
  auto it = plugins().find(name);
  if (it == plugins().end()) return;
  for (auto fn : it->second.exit_fns) fn();
  if (it->second.handle) dlclose(it->second.handle);
  plugins().erase(it);
}

// Loads the plug-in if needed. Returns null when it exports no mexVersion.
const char* version(const std::string& name) {
  Plugin& p = load(name);
  return p.version ? p.version() : nullptr;
}

namespace {
// Builds a zero-filled array and copies v into it. An empty v leaves the zeros, and any other
// count that differs from the dims throws.
template <class T>
Array fill(mxClassID cls, std::initializer_list<mwSize> d, const std::vector<T>& v, bool cplx) {
  std::vector<mwSize> dv(d);
  Array a(make(cls, dv, cplx));
  size_t n = count_of(a->dims);
  if (!v.empty() && v.size() != n) throw std::invalid_argument("host: value count does not match dims");
  std::copy(v.begin(), v.end(), static_cast<T*>(a->re));
  return a;
}
// Splits the values into the real and imaginary blocks. Here v must match the dims exactly, even
// when empty.
template <class T>
Array fillc(mxClassID cls, std::initializer_list<mwSize> d, const std::vector<std::complex<T>>& v) {
  std::vector<mwSize> dv(d);
  Array a(make(cls, dv, true));
  size_t n = count_of(a->dims);
  if (v.size() != n) throw std::invalid_argument("host: value count does not match dims");
  for (size_t i = 0; i < n; ++i) {
    static_cast<T*>(a->re)[i] = v[i].real();
    static_cast<T*>(a->im)[i] = v[i].imag();
  }
  return a;
}
// Reads the real block as T; the caller must choose the T that matches the class.
template <class T>
std::vector<T> read(const mxArray* a) {
  const T* p = static_cast<const T*>(a->re);
  return std::vector<T>(p, p + count_of(a->dims));
}
// The imaginary parts are 0 when the array has no imaginary block.
template <class T>
std::vector<std::complex<T>> readc(const mxArray* a) {
  size_t n = count_of(a->dims);
  std::vector<std::complex<T>> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = {static_cast<const T*>(a->re)[i], a->im ? static_cast<const T*>(a->im)[i] : T(0)};
  return v;
}
}  // namespace

Array real(std::initializer_list<mwSize> d, const std::vector<double>& v) { return fill(mxDOUBLE_CLASS, d, v, false); }
Array cplx(std::initializer_list<mwSize> d, const std::vector<std::complex<double>>& v) {
  return fillc(mxDOUBLE_CLASS, d, v);
}
Array single(std::initializer_list<mwSize> d, const std::vector<float>& v) { return fill(mxSINGLE_CLASS, d, v, false); }
Array csingle(std::initializer_list<mwSize> d, const std::vector<std::complex<float>>& v) {
  return fillc(mxSINGLE_CLASS, d, v);
}
Array int32(std::initializer_list<mwSize> d, const std::vector<int32_t>& v) { return fill(mxINT32_CLASS, d, v, false); }
Array int32(int32_t s) { return fill(mxINT32_CLASS, {1, 1}, std::vector<int32_t>{s}, false); }
Array uint8(std::initializer_list<mwSize> d, const std::vector<uint8_t>& v) { return fill(mxUINT8_CLASS, d, v, false); }
Array scalar(double v) { return real({1, 1}, {v}); }
Array text(const std::string& s) {
  return fill(mxCHAR_CLASS, {s.empty() ? 0 : 1, static_cast<mwSize>(s.size())}, std::vector<char>(s.begin(), s.end()),
              false);
}
Array textrows(const std::vector<std::string>& rows) {
  std::vector<const char*> p;
  for (auto& r : rows) p.push_back(r.c_str());
  return Array(mxCreateCharMatrixFromStrings(static_cast<mwSize>(p.size()), p.data()));
}
// Each string becomes a column of a rows x k char array, where rows is the longest length plus 1,
// so every column ends in at least one NUL. For {"ab", "c"} that gives 3 x 2 data a, b, NUL, c,
// NUL, NUL.
Array textcols(const std::vector<std::string>& lines) {
  size_t rows = 1;
  for (auto& l : lines) rows = std::max(rows, l.size() + 1);
  std::vector<char> v(rows * lines.size(), '\0');
  for (size_t k = 0; k < lines.size(); ++k) std::copy(lines[k].begin(), lines[k].end(), v.begin() + k * rows);
  return fill(mxCHAR_CLASS, {static_cast<mwSize>(rows), static_cast<mwSize>(lines.size())}, v, false);
}
Array empty() { return real({0, 0}); }

std::vector<double> reals(const mxArray* a) { return read<double>(a); }
std::vector<std::complex<double>> complexes(const mxArray* a) { return readc<double>(a); }
std::vector<float> singles(const mxArray* a) { return read<float>(a); }
std::vector<std::complex<float>> csingles(const mxArray* a) { return readc<float>(a); }
std::vector<mwSize> dims(const mxArray* a) { return a->dims; }
// Takes every element as a byte, including space padding and NULs.
std::string str(const mxArray* a) {
  const char* p = static_cast<const char*>(a->re);
  return std::string(p, p + count_of(a->dims));
}

}  // namespace host
