// The privacy permissions exist only on macOS; on this platform both count as granted, so
// the page leads straight on to the sign-in page.
import { Navigate } from "react-router";

export function PermissionsPage() {
  return <Navigate to="/signin" replace />;
}
