import { useEffect, useState } from 'react';
import { settingsStore } from '../../core/settings';
import { listDestinations, type Destination } from '../cloud/destinations';

/**
 * The places an export may go, null while they are being found. Read afresh at every opening of a
 * dialog: folders and the account may have changed since.
 */
export function useDestinations(): Destination[] | null {
  const [destinations, setDestinations] = useState<Destination[] | null>(null);
  useEffect(() => {
    let open = true;
    void listDestinations(settingsStore.getState().s).then((list) => open && setDestinations(list));
    return () => {
      open = false;
    };
  }, []);
  return destinations;
}
