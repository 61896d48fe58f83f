// Full reloads of the document (not route changes): start-up runs anew at the new path.
// Kept in one object so tests can stand in for the navigation.
export const pageLocation = {
  reloadAt(path: string): void {
    window.location.href = path;
  },
};
