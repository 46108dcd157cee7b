// Runs the built sumi.exe the Windows way: one command line, handed to
// CreateProcess exactly as written, with the standard handles redirected.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/bytes.h"
#include "tests/run.h"
#include "tests/tree_support.h"

namespace sumi_test {

namespace {

// The build names the program by the host's path; a cross build runs
// under wine, which shows the host's file system as drive Z:.
std::string program_path() {
  std::string p = SUMI_EXE;
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// One argument spelled for sumi's tokenizer.  A backslash followed by
// "{" cannot be spelled: the backslash would turn the brace literal.
std::string quote_arg(const std::string& a) {
  if (a.empty()) return "\"\"";
  std::string q;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(a[i]);
    if (sumi::is_sjis_lead(c) && i + 1 < a.size()) {
      q += a.substr(i++, 2);
    } else if (c == ' ' || c == '\t' || c == '\n') {
      q += '"';
      q += a[i];
      q += '"';
    } else if (c == '"' || c == '\'') {
      q += '\\';
      q += a[i];
    } else {
      q += a[i];
    }
  }
  return q;
}

std::string text_to_crlf(const std::string& s) {
  std::string t;
  for (char c : s) {
    if (c == '\n') t += '\r';
    t += c;
  }
  return t;
}

// The program's CR LF as newlines; a newline written without its CR is
// a fault of the program's text mode.
std::string crlf_to_text(const std::string& s, const char* stream) {
  std::string t;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
      ADD_FAILURE() << "newline without CR in " << stream << " at " << i;
    t += s[i];
  }
  return t;
}

HANDLE open_inheritable(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE h = CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         write ? CREATE_ALWAYS : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) ADD_FAILURE() << "cannot open " << path;
  return h;
}

// This process's environment with the extra entries in place of any of
// the same name.
std::string environment_block(const std::vector<std::string>& extra) {
  std::string block;
  char* env = GetEnvironmentStringsA();
  for (const char* e = env; *e; e += strlen(e) + 1) {
    bool replaced = false;
    for (const auto& x : extra) {
      size_t eq = x.find('=');
      if (_strnicmp(e, x.c_str(), eq + 1) == 0) replaced = true;
    }
    if (!replaced) block.append(e, strlen(e) + 1);
  }
  FreeEnvironmentStringsA(env);
  for (const auto& x : extra) block.append(x.c_str(), x.size() + 1);
  block += '\0';
  return block;
}

}  // namespace

std::string sumi_name() { return lowered(program_path()); }

std::string temp_base() {
  return lowered(std::filesystem::temp_directory_path().string());
}

std::string written_text(const std::string& bytes) {
  return crlf_to_text(bytes, "written text");
}

run_result run_sumi_line(const std::string& tail, const run_options& options) {
  temp_dir io;
  std::string in = io / "in", err = io / "err";
  std::string out = options.stdout_path.empty() ? io / "out"
                                                : options.stdout_path;
  write_file(in, options.binary ? options.input : text_to_crlf(options.input));
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = open_inheritable(in, false);
  si.hStdOutput = open_inheritable(out, true);
  si.hStdError = open_inheritable(err, true);
  // A program name with quotes of its own is written as it stands, the
  // way cmd.exe passes on what the user typed.
  std::string program =
      options.program.empty() ? program_path() : options.program;
  std::string line = program.find('"') == std::string::npos
                         ? "\"" + program + "\"" + tail
                         : program + tail;
  std::string application;
  for (char c : program)
    if (c != '"') application += c;
  std::string env = environment_block(options.env);
  PROCESS_INFORMATION pi = {};
  run_result r = {"", "", 127};
  if (CreateProcessA(application.c_str(), &line[0], nullptr, nullptr, TRUE, 0, &env[0],
                     options.cwd.empty() ? nullptr : options.cwd.c_str(), &si,
                     &pi)) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 127;
    GetExitCodeProcess(pi.hProcess, &status);
    r.status = static_cast<int>(status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  } else {
    ADD_FAILURE() << "cannot start " << line;
  }
  CloseHandle(si.hStdInput);
  CloseHandle(si.hStdOutput);
  CloseHandle(si.hStdError);
  if (options.stdout_path.empty()) {
    r.out = read_file(out);
    if (!options.binary) r.out = crlf_to_text(r.out, "standard output");
  }
  r.err = read_file(err);
  if (!options.binary) r.err = crlf_to_text(r.err, "standard error");
  return r;
}

run_result run_sumi(const std::vector<std::string>& args,
                    const run_options& options) {
  std::string tail;
  for (const auto& a : args) tail += " " + quote_arg(a);
  return run_sumi_line(tail, options);
}

}  // namespace sumi_test
