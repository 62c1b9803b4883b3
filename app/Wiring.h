#pragma once

class AddFiles;
class AddFolder;
class BatchRun;
class FileDrops;
class FileListCommands;
class Form1;
class OutputOptions;

// Attaches the window's controls to the commands of the core: each button, option and box
// of Form1 to the handler named after it. The program wires all of them; a test wires the
// ones it drives.
void connectControls(Form1& window, AddFiles& command);
void connectControls(Form1& window, AddFolder& command);
void connectControls(Form1& window, FileDrops& command);
void connectControls(Form1& window, FileListCommands& command);
void connectControls(Form1& window, OutputOptions& command);
void connectControls(Form1& window, BatchRun& command);
