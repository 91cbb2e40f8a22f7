// Shared measurement state of the program: the sample list, the sample being
// assembled from the instrument, the run and link flags and the working
// folders. Everything lives for the whole process and is read and written
// directly by the main window's handlers (single user-interface thread).
#pragma once

#include <QString>
#include <cstdint>

namespace mainunit {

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

extern DATA_T DATA_LIST[DATASIZE + 1];
extern int32_t DATANUM;  // index of the last stored sample = number of samples
extern DATA_T CURDATA;   // latest sample from the instrument

// Mode and flags.
extern bool EVAULB;        // evaluation mode; set once by main() from the build option
extern bool CONNECTED;     // instrument found at start-up (acquisition mode)
extern bool NOTCONNECTED;  // the "no instrument" message has been shown
extern bool RUNNING;       // a measurement run is active
extern bool SAVEREQUEST;   // samples in memory have not been saved
extern bool RESETB;        // the homing drive is in progress

// Folders and names.
extern QString MAINPATH;        // installation folder ending in BBS, or empty
extern QString SAVEDIRECTORY;   // measurement folder
extern QString IMAGEDIRECTORY;  // picture folder
extern QString BBS;             // path separator appended to chosen folders
extern QString SAVEFILE;        // last file chosen for saving
extern int32_t IMAGENUM;        // pictures saved since start

// Name of the program file; GET_INSTDIR looks for exactly this name.
extern const char* const EXENAME;
// Full path of the running executable; main() sets it from the process.
extern QString EXEPATH;

// Puts every variable above back to its start value (process start, tests).
void RESETSTATE();

// Installation folder for an executable path: the folder (with a trailing
// separator) when the file name is exactly EXENAME, else the empty string.
QString INSTDIR_OF(const QString& exePath);
// Installation folder of the running program (EXEPATH).
QString GET_INSTDIR();

// Folder part of the start-up initialisation: MAINPATH and SAVEDIRECTORY.
void INITFOLDERS();

// Name of the file the install rules put beside the installed program: it
// marks a folder the program must never write into, whoever runs it (root
// may write anywhere).
extern const char* const INSTALLEDMARK;

// The folder the measurement-folder question opens in: measures/ beside the
// program (the examples), unless the program is installed (INSTALLEDMARK
// beside it) or that folder exists without write permission: then the
// user's documents folder (XDG; the home folder when it does not exist).
QString QUESTIONFOLDER();

// Index of the stored sample with the smallest X that is >= P (the end of the
// record with the largest X when P lies above every sample). On an empty list
// it returns 0 and reads nothing.
int32_t GETPOS_AT(double P);

// Most samples a run records (entry DATASIZE stays spare).
constexpr int32_t RUNCAPACITY = DATASIZE - 1;

// Appends a sample during a run: the list keeps at most RUNCAPACITY samples.
// A full list takes nothing more (false); no sample is ever overwritten.
bool APPENDSAMPLE(const DATA_T& d);

}  // namespace mainunit
