// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/coastlines.h"

#include <dlfcn.h>
#include <netcdf.h>

#include <filesystem>

namespace tools {

namespace {

// The data's own bounds: the low set holds 96,280 points, the full one
// about ten million. Past these a file is not one of them, and its
// dimensions must not decide how much is allocated.
constexpr size_t kMaxPoints = size_t(1) << 25;
constexpr size_t kMaxSegments = size_t(1) << 23;
constexpr size_t kMaxBins = 21600 * 10800;

// The few functions of libnetcdf the map uses, typed by its own header.
struct NetCdf {
  decltype(&nc_open) open = nullptr;
  decltype(&nc_close) close = nullptr;
  decltype(&nc_strerror) strerror = nullptr;
  decltype(&nc_inq_varid) inqVarid = nullptr;
  decltype(&nc_inq_varndims) inqVarndims = nullptr;
  decltype(&nc_inq_vardimid) inqVardimid = nullptr;
  decltype(&nc_inq_dimlen) inqDimlen = nullptr;
  decltype(&nc_get_var_int) getInt = nullptr;
  decltype(&nc_get_var_short) getShort = nullptr;
  decltype(&nc_inq_attlen) inqAttlen = nullptr;
  decltype(&nc_get_att_text) getAttText = nullptr;
  std::string problem;  // why it is not there
};

template <typename F>
bool Bind(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(library, name));
  return f != nullptr;
}

// Loaded once, and never unloaded: its HDF5 layer cleans up at exit.
const NetCdf& LoadNetCdf() {
  static const NetCdf lib = [] {
    NetCdf l;
    void* h = dlopen(MRDN_NETCDF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      // Debian names the package after the soname: libnetcdf.so.19 is in libnetcdf19.
      std::string package = MRDN_NETCDF_LIBRARY;
      if (const size_t so = package.find(".so."); so != std::string::npos) package.erase(so, 4);
      l.problem = std::string("cannot load ") + MRDN_NETCDF_LIBRARY + " (Debian package " + package + ")";
      return l;
    }
    const bool all = Bind(h, "nc_open", l.open) && Bind(h, "nc_close", l.close) &&
                     Bind(h, "nc_strerror", l.strerror) && Bind(h, "nc_inq_varid", l.inqVarid) &&
                     Bind(h, "nc_inq_varndims", l.inqVarndims) && Bind(h, "nc_inq_vardimid", l.inqVardimid) &&
                     Bind(h, "nc_inq_dimlen", l.inqDimlen) && Bind(h, "nc_get_var_int", l.getInt) &&
                     Bind(h, "nc_get_var_short", l.getShort) && Bind(h, "nc_inq_attlen", l.inqAttlen) &&
                     Bind(h, "nc_get_att_text", l.getAttText);
    if (!all) l.problem = std::string(MRDN_NETCDF_LIBRARY) + " lacks the functions it should have";
    return l;
  }();
  return lib;
}

// One open file; closed however the reading ends.
class NcFile {
 public:
  NcFile(const NetCdf& lib, const std::string& path) : lib_(lib), path_(path) {
    status_ = lib_.open(path.c_str(), NC_NOWRITE, &id_);
    open_ = status_ == NC_NOERR;
  }
  ~NcFile() {
    if (open_) lib_.close(id_);
  }
  NcFile(const NcFile&) = delete;
  NcFile& operator=(const NcFile&) = delete;

  std::string OpenProblem() const {
    return open_ ? "" : path_ + ": not a shoreline file (" + lib_.strerror(status_) + ")";
  }

  // The whole of one variable, its length whatever its dimensions say
  // (within max).
  template <typename T>
  std::string Read(const char* name, size_t max, std::vector<T>& values) {
    int var = 0, ndims = 0;
    if (lib_.inqVarid(id_, name, &var) != NC_NOERR)
      return path_ + ": not a binned shoreline file (no variable " + name + ")";
    int dims[NC_MAX_VAR_DIMS];
    if (lib_.inqVarndims(id_, var, &ndims) != NC_NOERR || ndims < 0 || ndims > NC_MAX_VAR_DIMS ||
        lib_.inqVardimid(id_, var, dims) != NC_NOERR)
      return path_ + ": cannot read the shape of " + name;
    size_t n = 1;
    for (int i = 0; i < ndims; ++i) {
      size_t len = 0;
      if (lib_.inqDimlen(id_, dims[i], &len) != NC_NOERR) return path_ + ": cannot read the shape of " + name;
      if (len > max || (len != 0 && n > max / len)) return path_ + ": " + name + " is larger than the data ever is";
      n *= len;
    }
    values.assign(n, T{});
    if (n == 0) return "";
    int status;
    if constexpr (sizeof(T) == 2) status = lib_.getShort(id_, var, values.data());
    else status = lib_.getInt(id_, var, values.data());
    return status == NC_NOERR ? "" : path_ + ": cannot read " + name + " (" + lib_.strerror(status) + ")";
  }

  std::string Scalar(const char* name, int32_t& value) {
    std::vector<int32_t> v;
    if (std::string p = Read(name, 1, v); !p.empty()) return p;
    if (v.size() != 1) return path_ + ": " + name + " is not one number";
    value = v[0];
    return "";
  }

  std::string Version() {
    size_t len = 0;
    std::string text;
    if (lib_.inqAttlen(id_, NC_GLOBAL, "version", &len) == NC_NOERR && len < 64) {
      text.assign(len, '\0');
      if (lib_.getAttText(id_, NC_GLOBAL, "version", text.data()) != NC_NOERR) text.clear();
    }
    // It goes into the page's legend: printable ASCII only.
    std::string shown;
    for (char c : text)
      if (c >= 0x20 && c < 0x7f) shown += c;
    return shown;
  }

 private:
  const NetCdf& lib_;
  std::string path_;
  int id_ = -1, status_ = NC_NOERR;
  bool open_ = false;
};

}  // namespace

std::string DecodeShorelines(const BinnedShorelines& b, Coastlines& out) {
  out.lines.clear();
  out.version = b.version;
  if (b.binMinutes <= 0 || b.binsAcross <= 0 || b.binsDown <= 0 || int64_t(b.binMinutes) * b.binsAcross != 21600 ||
      int64_t(b.binMinutes) * b.binsDown != 10800)
    return "its bins do not cover the world";
  const size_t bins = size_t(b.binsAcross) * size_t(b.binsDown);
  if (b.firstSegment.size() != bins || b.segments.size() != bins) return "it does not list every bin";
  if (b.firstPoint.size() != b.segmentInfo.size() || b.dx.size() != b.dy.size())
    return "its arrays do not match in length";
  const double side = b.binMinutes / 60.0, scale = side / 65535.0;
  for (size_t bin = 0; bin < bins; ++bin) {
    const int64_t first = b.firstSegment[bin], count = b.segments[bin];
    if (first < 0 || count < 0 || first + count > int64_t(b.segmentInfo.size()))
      return "bin " + std::to_string(bin) + " lists pieces it does not have";
    const double lonSW = double(bin % size_t(b.binsAcross)) * side;
    const double latSW = 90.0 - double(bin / size_t(b.binsAcross) + 1) * side;
    for (int64_t s = first; s < first + count; ++s) {
      const uint32_t info = uint32_t(b.segmentInfo[size_t(s)]);
      const int64_t n = info >> 9, from = b.firstPoint[size_t(s)];
      const unsigned level = (info >> 6) & 7, exit = (info >> 3) & 7, entry = info & 7;
      if (from < 0 || from + n > int64_t(b.dx.size()))
        return "piece " + std::to_string(s) + " lists points it does not have";
      if ((level != 1 && level != 2) || n < 2) continue;
      Shoreline line;
      line.closed = entry == 4 && exit == 4;  // it touches no side of its bin
      line.lon.reserve(size_t(n));
      line.lat.reserve(size_t(n));
      for (int64_t k = from; k < from + n; ++k) {
        line.lon.push_back(lonSW + uint16_t(b.dx[size_t(k)]) * scale);
        line.lat.push_back(latSW + uint16_t(b.dy[size_t(k)]) * scale);
      }
      out.lines.push_back(std::move(line));
    }
  }
  return "";
}

std::string ReadCoastlines(const std::string& path, Coastlines& out) {
  namespace fs = std::filesystem;
  if (path.empty()) return "the file name is empty";
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (!fs::exists(st)) {
    if (path == kDefaultCoastlineFile) return path + " is not installed (Debian package gmt-gshhg-low)";
    return path + ": " + (ec && ec != std::errc::no_such_file_or_directory ? ec.message() : "no such file");
  }
  if (fs::is_directory(st)) return path + " is a folder; give its binned_GSHHS_l.nc (or _c, _i, _h, _f)";
  // The library would wait on a pipe for ever.
  if (!fs::is_regular_file(st)) return path + " is not a plain file";
  const NetCdf& lib = LoadNetCdf();
  if (!lib.problem.empty()) return lib.problem;
  NcFile file(lib, path);
  if (std::string p = file.OpenProblem(); !p.empty()) return p;
  BinnedShorelines b;
  std::string p = file.Scalar("Bin_size_in_minutes", b.binMinutes);
  if (p.empty()) p = file.Scalar("N_bins_in_360_longitude_range", b.binsAcross);
  if (p.empty()) p = file.Scalar("N_bins_in_180_degree_latitude_range", b.binsDown);
  if (p.empty()) p = file.Read("Id_of_first_segment_in_a_bin", kMaxBins, b.firstSegment);
  if (p.empty()) p = file.Read("N_segments_in_a_bin", kMaxBins, b.segments);
  if (p.empty()) p = file.Read("Embedded_npts_levels_exit_entry_for_a_segment", kMaxSegments, b.segmentInfo);
  if (p.empty()) p = file.Read("Id_of_first_point_in_a_segment", kMaxSegments, b.firstPoint);
  if (p.empty()) p = file.Read("Relative_longitude_from_SW_corner_of_bin", kMaxPoints, b.dx);
  if (p.empty()) p = file.Read("Relative_latitude_from_SW_corner_of_bin", kMaxPoints, b.dy);
  if (!p.empty()) return p;
  b.version = file.Version();
  if (std::string bad = DecodeShorelines(b, out); !bad.empty()) return path + ": not a binned shoreline file: " + bad;
  return "";
}

}  // namespace tools
