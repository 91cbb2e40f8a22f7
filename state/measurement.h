// The measurement: the sample list, the sample being assembled from the
// instrument, the run and link flags and the working folders. One object per
// window, owned by main() (by the test in tests) and handed to whoever reads
// or writes it; nothing of it lives in module variables.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace state {

// One sample as the instrument reports it.
struct DATA_T {
  double X = 0.0;       // stage position, mm
  double I = 0.0;       // light intensity, mV
  double RATE = 0.0;    // rate value sent with the sample (stored, not evaluated)
  double STATUS = 0.0;  // instrument status code 0..3, carried as a double
  double MTIME = 0.0;   // instrument measurement time; > 0 means "record this"
};

// Upper index of the sample list; entries 1..DATASIZE hold samples, entry 0 stays zero.
constexpr int16_t DATASIZE = 20000;

// Most samples a run records (entry DATASIZE stays spare).
constexpr int32_t RUNCAPACITY = DATASIZE - 1;

// Path separator appended to chosen folders.
constexpr char BBS[] = "/";

// Name of the program file; GET_INSTDIR looks for exactly this name.
constexpr char EXENAME[] = "velmarisonde";

// Name of the file the install rules put beside the installed program: it
// marks a folder the program must never write into, whoever runs it (root
// may write anywhere).
constexpr char INSTALLEDMARK[] = "velmarisonde-installed";

// Installation folder for an executable path: the folder (with a trailing
// separator) when the file name is exactly EXENAME, else the empty string.
QString INSTDIR_OF(const QString& exePath);

class TMeasurement {
 public:
  TMeasurement();

  // The sample list, entries 0..DATASIZE (entry 0 stays zero), and the index
  // of the last stored sample (= the number of samples).
  std::vector<DATA_T> DATA_LIST;
  int32_t DATANUM = 0;
  DATA_T CURDATA;  // latest sample from the instrument

  // Mode and flags.
  bool EVAULB = true;         // evaluation mode; fixed by main() from the build option
  bool CONNECTED = false;     // instrument found at start-up (acquisition mode)
  bool NOTCONNECTED = false;  // the "no instrument" message has been shown
  bool SAVEREQUEST = false;   // samples in memory have not been saved

  // Folders and names.
  QString MAINPATH;                                     // installation folder ending in BBS, or empty
  QString SAVEDIRECTORY = QStringLiteral("measures/");  // measurement folder
  QString IMAGEDIRECTORY = QStringLiteral("prints/");   // picture folder
  QString SAVEFILE;                                     // last file chosen for saving
  int32_t IMAGENUM = 0;                                 // pictures saved since start
  // Full path of the running executable; main() sets it from the process.
  QString EXEPATH;

  // Every member back to its start value (EVAULB and EXEPATH stay).
  void RESETSTATE();

  // Installation folder of the running program (EXEPATH).
  QString GET_INSTDIR() const;
  // Folder part of the start-up initialisation: MAINPATH and SAVEDIRECTORY.
  void INITFOLDERS();
  // The folder the measurement-folder question opens in: measures/ beside the
  // program (the examples), unless the program is installed (INSTALLEDMARK
  // beside it) or that folder exists without write permission: then the
  // user's documents folder (XDG; the home folder when it does not exist).
  QString QUESTIONFOLDER() const;

  // Index of the stored sample with the smallest X that is >= P (the end of
  // the record with the largest X when P lies above every sample). On an
  // empty list it returns 0 and reads nothing.
  int32_t GETPOS_AT(double P) const;

  // Appends a sample during a run: the list keeps at most RUNCAPACITY
  // samples. A full list takes nothing more (false); no sample is ever
  // overwritten.
  bool APPENDSAMPLE(const DATA_T& d);

  // The stored samples 1..DATANUM as a pointer to the first and a count.
  const DATA_T* samples() const { return DATA_LIST.data() + 1; }
};

}  // namespace state
