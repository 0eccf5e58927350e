// The test host: loads a plug-in shared object by name on first use and calls
// its mexFunction the way the interpreter does. C++ tests use this to run the
// very gateway code that Octave loads.
#pragma once

#include <complex>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mex.h"

namespace host {

// Thrown by mexErrMsgTxt inside a call; the host turns it into Result::error.
struct MexError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ArrayDeleter {
  void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// Outcome of one plug-in call.
struct Result {
  std::vector<Array> out;         // plhs[0..nlhs-1] (null where left unassigned)
  bool raised = false;            // mexErrMsgTxt ended the call
  std::string error;              // its message
  std::string console;            // everything mexPrintf printed
  std::vector<std::string> evals; // every mexEvalString expression, in order
};

// Directory holding the plug-in shared objects; defaults to the build's
// host-plug-in folder (set at compile time) and may be overridden.
void set_plugin_dir(const std::string& dir);

// Calls plug-in `name` with nlhs outputs requested. Inputs are borrowed.
Result call(const std::string& name, int nlhs, const std::vector<const mxArray*>& in);

// Runs the plug-in's exit routines (mexAtExit) and unloads it.
void unload(const std::string& name);

// Plug-in lookup for mexVersion; null when the plug-in has none.
const char* version(const std::string& name);

// ---- array builders for tests ----
Array real(std::initializer_list<mwSize> dims, const std::vector<double>& v = {});
Array cplx(std::initializer_list<mwSize> dims, const std::vector<std::complex<double>>& v);
Array single(std::initializer_list<mwSize> dims, const std::vector<float>& v = {});
Array csingle(std::initializer_list<mwSize> dims, const std::vector<std::complex<float>>& v);
Array int32(std::initializer_list<mwSize> dims, const std::vector<int32_t>& v);
Array int32(int32_t scalar);
Array uint8(std::initializer_list<mwSize> dims, const std::vector<uint8_t>& v);
Array scalar(double v);
Array text(const std::string& s);
Array textrows(const std::vector<std::string>& rows);  // padded with blanks
// Line k in column k, ended by a NUL inside the column (NUL-padded), as
// geometry texts are passed to the commands.
Array textcols(const std::vector<std::string>& lines);
Array empty();  // 0 x 0 double

// ---- readers ----
std::vector<double> reals(const mxArray* a);
std::vector<std::complex<double>> complexes(const mxArray* a);  // zero imaginary when real
std::vector<float> singles(const mxArray* a);
std::vector<std::complex<float>> csingles(const mxArray* a);
std::vector<mwSize> dims(const mxArray* a);
std::string str(const mxArray* a);

}  // namespace host
