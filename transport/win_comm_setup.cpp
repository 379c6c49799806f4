/*
 * Opens a Win32 serial port and brings its driver to the settings the line needs. A handle from
 * OpenComm goes through SetUpComm first and, for RS-485, through SetRtsToggle after it, because
 * SetUpComm leaves RTS steadily on. Later rate changes use SetCommBaud alone. Failures come back
 * as the system's text in the caller's string, and the handle stays the caller's to close.
 */
#include "transport/win_comm_setup.h"

namespace qh {

namespace {

// The limit is the same for any length, as no per-byte part is set: at 9600 baud, 8N1, ten bits a
// byte, 3 s carry 2880 bytes.
constexpr DWORD kWriteTimeoutMs = 3000;  // a write that cannot finish fails instead of hanging

}  // namespace

QString WinDeviceName(const QString& device) {
    const QString prefix = QStringLiteral("\\\\.\\");
    // A name that has the prefix already is kept, so it is never doubled.
    return device.startsWith(prefix) ? device : prefix + device;
}

HANDLE OpenComm(const QString& device, LineError& error, QString& text) {
    const std::wstring name = WinDeviceName(device).toStdWString();
    // Share mode 0 makes the opening exclusive. The overlapped flag lets a wait for input stay
    // pending while reads and writes run on the same handle.
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OVERLAPPED, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    // Read before anything else, since a later system call may overwrite it.
    const DWORD code = ::GetLastError();
    text = SystemErrorText(code);
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        error = LineError::Missing;
        break;
    // Windows opens a port for one program only; a second opener is denied.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        error = LineError::Busy;
        break;
    default:
        error = LineError::Other;
        break;
    }
    return INVALID_HANDLE_VALUE;
}

bool SetCommBaud(HANDLE handle, qint32 baud, bool rtsToggle, QString& text) {
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    // Starting from the driver's current state keeps the fields not set below as they are.
    if (!::GetCommState(handle, &dcb)) {
        text = SystemErrorText(::GetLastError());
        return false;
    }
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    // The whole DCB is written back at each rate change, so an RS-485 line must pass rtsToggle
    // again or its RTS would stay on between frames.
    dcb.fRtsControl = rtsToggle ? RTS_CONTROL_TOGGLE : RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // Otherwise a framing or parity error would stop all reads and writes until ClearCommError is
    // called.
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(handle, &dcb)) {
        text = SystemErrorText(::GetLastError());
        return false;
    }
    return true;
}

bool SetRtsToggle(HANDLE handle, QString& text) {
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!::GetCommState(handle, &dcb)) {
        text = SystemErrorText(::GetLastError());
        return false;
    }
    // A driver without toggling refuses the whole DCB.
    dcb.fRtsControl = RTS_CONTROL_TOGGLE;
    if (!::SetCommState(handle, &dcb)) {
        text = QStringLiteral("the driver offers no RTS toggling for RS-485 (%1); wire the adapter's own direction "
                              "control, or leave out --rs485")
                   .arg(SystemErrorText(::GetLastError()));
        return false;
    }
    return true;
}

bool SetUpComm(HANDLE handle, qint32 baud, QString& text) {
    if (!SetCommBaud(handle, baud, false, text)) return false;
    // MAXDWORD interval and no totals: ReadFile returns at once with what is
    // in the driver; WaitCommEvent tells when there is something.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
    // The chain stops at the first call that fails, so the error code read below is that call's.
    // The purge comes last and drops bytes that arrived before the settings were in force.
    if (!::SetCommTimeouts(handle, &timeouts) || !::SetCommMask(handle, EV_RXCHAR) ||
        !::PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR)) {
        text = SystemErrorText(::GetLastError());
        return false;
    }
    return true;
}

QString SystemErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, which is why the address of the pointer is passed and
    // LocalFree follows once the text is copied. Inserts are ignored because no arguments are
    // given for placeholders such as %1.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // System messages end in a line break, which trimmed() removes; a code without a message is
    // shown by its number.
    QString text = length != 0 ? QString::fromWCharArray(buffer, int(length)).trimmed()
                               : QStringLiteral("system error %1").arg(code);
    if (buffer != nullptr) ::LocalFree(buffer);
    return text;
}

}  // namespace qh
