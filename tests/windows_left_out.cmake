# The test files the Windows test program leaves out, and why. Everything else runs under Wine
# (scripts/test-windows.sh).
set(windows_left_out
  # Render pages with Ghostscript, a Linux program here.
  host/core/nup_sheets_test.cpp
  host/core/print_passes_sheets_test.cpp
  host/core/watermark_pixels_test.cpp
  host/document/document_media_print_test.cpp
  host/document/document_print_test.cpp
  host/document/document_setup_print_test.cpp
  host/document/redefined_showpage_test.cpp
  # CUPS, which the Windows command does not have.
  host/cups/cups_filter_test.cpp
  host/cups/cups_options_test.cpp
  host/cups/ppd_file_test.cpp
  # Run the kvrend command through a POSIX shell or fork/exec and read its exit status.
  host/cli/command_outputs_test.cpp
  host/cli/command_start_test.cpp
  host/cli/devmode_command_test.cpp
  host/cli/kvrend_command_test.cpp
  host/core/job_storage_print_test.cpp
  host/core/pjl_header_test.cpp
  host/core/pjl_values_print_test.cpp
  host/core/print_bidi_test.cpp
  host/core/print_images_test.cpp
  host/core/print_job_test.cpp
  host/core/print_passes_test.cpp
  host/core/print_tracking_test.cpp
  host/core/watermark_job_test.cpp
  host/describe/machine_description_test.cpp
  host/document/document_job_test.cpp
  # POSIX links, modes and owners of the machine's real folder, and TMPDIR.
  decoration/port_discovery_test.cpp
  platform/file_root_test.cpp
  platform/memory_files_test.cpp
)
