/** The main window's frame; the job list, the job view and the dialogs live inside it. */
export function MainWindow() {
  return (
    <div className="main-window">
      <header className="main-header">
        <img src="/logo.svg" alt="Quillmere" height={32} />
      </header>
      <main className="main-body" />
    </div>
  );
}
