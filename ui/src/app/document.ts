// Document-wide behaviour of the desktop window: no context menu, no reload from the
// keyboard. Installed before anything renders.
export function installDocumentGuards(target: Document = document): void {
  target.addEventListener("contextmenu", (event) => event.preventDefault());
  target.addEventListener("keydown", (event) => {
    const reload =
      event.key === "F5" || ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "r");
    if (reload) event.preventDefault();
  });
}
